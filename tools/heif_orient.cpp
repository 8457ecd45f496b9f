// Makes a HEIF test file turned by its container: re-encodes the primary image of a HEIF file with
// irot/imir boxes for an EXIF-style orientation (2-8) and carries its Exif block over unchanged.
// heif-enc cannot write those boxes itself. Not part of the build:
//   g++ -O2 tools/heif_orient.cpp $(pkg-config --cflags --libs libheif) -o heif_orient
//   ./heif_orient in.heic 6 out.heic
#include <libheif/heif.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static bool Check(heif_error e, const char* what) {
  if (e.code == heif_error_Ok) return true;
  std::fprintf(stderr, "%s: %s\n", what, e.message);
  return false;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: heif_orient IN ORIENTATION OUT\n");
    return 2;
  }
  const int orientation = std::atoi(argv[2]);
  heif_context* in = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  if (!Check(heif_context_read_from_file(in, argv[1], nullptr), "read") ||
      !Check(heif_context_get_primary_image_handle(in, &handle), "primary") ||
      !Check(heif_decode_image(handle, &image, heif_colorspace_YCbCr, heif_chroma_420, nullptr), "decode"))
    return 1;

  heif_context* out = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (!Check(heif_context_get_encoder_for_format(out, heif_compression_HEVC, &encoder), "encoder")) return 1;
  heif_encoder_set_lossy_quality(encoder, 60);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  heif_image_handle* written = nullptr;
  if (!Check(heif_context_encode_image(out, image, encoder, options, &written), "encode")) return 1;

  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
    std::vector<uint8_t> exif(heif_image_handle_get_metadata_size(handle, id));
    if (Check(heif_image_handle_get_metadata(handle, id, exif.data()), "exif") && exif.size() > 4)
      // heif_context_add_exif_metadata adds the offset word itself.
      Check(heif_context_add_exif_metadata(out, written, exif.data() + 4, static_cast<int>(exif.size() - 4)),
            "add exif");
  }
  if (!Check(heif_context_write_to_file(out, argv[3]), "write")) return 1;
  heif_image_handle_release(written);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_context_free(out);
  heif_image_release(image);
  heif_image_handle_release(handle);
  heif_context_free(in);
  return 0;
}
