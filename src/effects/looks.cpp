// The table of the six looks.
#include "effects/looks.h"

#include "base/texts.h"
#include "effects/artist_looks.h"

// Looks 1-5 are rendered in Lab by their renderers; a null renderer is refused by Render.
const LookEntry Looks[kLookCount] = {
    {0, QT_TRANSLATE_NOOP("Looks", "原画像"), QT_TRANSLATE_NOOP("Menu", "原画像(&1)"), "original", nullptr},
    {1, QT_TRANSLATE_NOOP("Looks", "柔らか"), QT_TRANSLATE_NOOP("Menu", "柔らか(&2)"), "soft", RenderSoft, nullptr,
     RenderArtistSoft},
    {2, QT_TRANSLATE_NOOP("Looks", "油絵風"), QT_TRANSLATE_NOOP("Menu", "油絵風(&3)"), "oil", RenderOil, nullptr,
     RenderArtistOil},
    {3, QT_TRANSLATE_NOOP("Looks", "水彩風"), QT_TRANSLATE_NOOP("Menu", "水彩風(&4)"), "watercolour", RenderWatercolour,
     "watercolor", RenderArtistWatercolour},
    {4, QT_TRANSLATE_NOOP("Looks", "色鉛筆"), QT_TRANSLATE_NOOP("Menu", "色鉛筆(&5)"), "pencil", RenderColourPencil, nullptr,
     RenderArtistPencil},
    {5, QT_TRANSLATE_NOOP("Looks", "懐古調"), QT_TRANSLATE_NOOP("Menu", "懐古調(&6)"), "nostalgic", RenderNostalgic, nullptr,
     RenderArtistNostalgic},
};
