# What `cmake --install` puts on a desktop system, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build folder).

set(VELLORA_HOMEPAGE "https://tamberlyn.org/vellora" CACHE STRING
    "The project's web address, named in the metainfo and the package")
# The day this version was released; set together with project(VERSION).
set(VELLORA_RELEASE_DATE 2026-12-18)

install(TARGETS vellora vellora-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vellora-faces vellora-heif vellora-jxl vellora-tiff vellora-qtimage vellora-text LIBRARY DESTINATION ${VELLORA_MODULE_INSTALL_DIR})
install(TARGETS vellora-decoder RUNTIME DESTINATION ${VELLORA_MODULE_INSTALL_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/resources/${VELLORA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/vellora.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/scalable/apps/vellora.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file(${PROJECT_SOURCE_DIR}/resources/${VELLORA_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/share/${VELLORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/share/${VELLORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages carry the version; compressed as Debian installs them (gzip -n: no name or time
# inside, so the same sources give the same bytes).
foreach(page vellora vellora-batch)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${PROJECT_BINARY_DIR}/share/man/${page}.1 @ONLY)
  execute_process(COMMAND gzip -9nf ${page}.1
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/share/man COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/share/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellora)

set(CPACK_PACKAGE_CONTACT "Vellora developers <dev@vellora.invalid>")
# The package's changelog (a native package's changelog.gz), its entry for this version dated
# with the release.
execute_process(COMMAND date -u -R -d ${VELLORA_RELEASE_DATE} OUTPUT_VARIABLE VELLORA_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/docs/changelog.in ${PROJECT_BINARY_DIR}/share/doc/changelog @ONLY)
execute_process(COMMAND gzip -9nf changelog WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/share/doc COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/share/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellora)
set(CPACK_PACKAGE_VENDOR ${VELLORA_ORGANISATION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare photographs for a digital photo frame")
# The extended description as Debian wants it: lines within 80 columns, paragraphs apart.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Vellora opens photographs (JPEG, PNG, TIFF, BMP, GIF, WebP, HEIF and AVIF)\n"
  "and gives each one of six looks (unchanged, soft, oil painting, watercolour,\n"
  "colour pencil, nostalgic) at one of three adjustment levels, a frame mask and\n"
  "optional text and memo overlays, and saves the result at the photo frame's\n"
  "resolution: cropped to fill the frame, around the faces or the most detailed\n"
  "part if asked, or fitted inside it on a colour or on blurred margins. Colour\n"
  "is managed through the photos' embedded ICC profiles; a slideshow and a\n"
  "full-screen mode show the results.\n"
  "\n"
  "The batch converter vellora-batch writes exactly what the program saves, for\n"
  "many photographs at once from the command line.\n"
  "\n"
  "The user interface is Japanese and English. Faces for the subject-aware crop\n"
  "are found with the cascades of opencv-data (recommended); without them the\n"
  "crop follows the picture's detail alone.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELLORA_HOMEPAGE})
# Libraries come from dpkg-shlibdeps; what is loaded at run time without being linked is named:
# the X11 platform plugin, the TIFF/WebP image plugins and the fonts of the default faces.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-image-formats-plugins, fonts-ipafont-gothic, fonts-ipafont-mincho")
# Recommended: the fallback font of texts in other faces, the face cascades, without which
# the subject-aware crop finds no faces and follows the detail alone, and FFmpeg's HEVC decoder,
# loaded for HEIC pictures when installed (libheif's decodes them otherwise).
string(REGEX MATCH "^[0-9]+" avcodec_major "${AVCODEC_libavcodec_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, opencv-data, libavcodec${avcodec_major}")
include(CPack)
