// The table of the six looks.
#include "effects/looks.h"

// Looks 1-5 are rendered in Lab by their renderers; a null renderer is refused by Render.
const LookEntry Looks[kLookCount] = {
    {0, "原画像", "original", nullptr},
    {1, "柔らか", "soft", RenderSoft},
    {2, "油絵風", "oil", RenderOil},
    {3, "水彩風", "watercolour", RenderWatercolour, "watercolor"},
    {4, "色鉛筆", "pencil", RenderColourPencil},
    {5, "懐古調", "nostalgic", RenderNostalgic},
};
