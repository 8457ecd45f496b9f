// The table of the six looks.
#include "effects/looks.h"

#include "base/texts.h"
#include "effects/artist_looks.h"

// Looks 1-5 are rendered in Lab by their renderers; a null renderer is refused by Render.
const LookEntry Looks[kLookCount] = {
    {0, QT_TRANSLATE_NOOP("Looks", "原画像"), "original", nullptr},
    {1, QT_TRANSLATE_NOOP("Looks", "柔らか"), "soft", RenderSoft, nullptr, RenderArtistSoft},
    {2, QT_TRANSLATE_NOOP("Looks", "油絵風"), "oil", RenderOil, nullptr, RenderArtistOil},
    {3, QT_TRANSLATE_NOOP("Looks", "水彩風"), "watercolour", RenderWatercolour, "watercolor", RenderArtistWatercolour},
    {4, QT_TRANSLATE_NOOP("Looks", "色鉛筆"), "pencil", RenderColourPencil, nullptr, RenderArtistPencil},
    {5, QT_TRANSLATE_NOOP("Looks", "懐古調"), "nostalgic", RenderNostalgic, nullptr, RenderArtistNostalgic},
};
