/*
 * Compares two recorded frames and replays one through SDL. The owner calls Reset, appends
 * vertices, indices and batches, and may then leave out Send when SameAs finds the frame equal to
 * the one on show.
 */
#include "platform/sdl/SdlFrame.h"

#include <cstring>

namespace Tallowmere::Platform::Sdl {

void DrawFrame::Reset(int width, int height) {
    vertices.clear();
    indices.clear();
    batches.clear();
    clear = false;
    outputW = width, outputH = height;
}

bool DrawFrame::SameAs(const DrawFrame& other) const {
    // Padding inside a vertex would hold arbitrary bytes and make equal frames differ; 8 bytes of
    // position, 4 of colour and 8 of texture coordinates leave no gap.
    static_assert(sizeof(SDL_Vertex) == 20, "vertices are compared as bytes");
    return clear == other.clear && outputW == other.outputW && outputH == other.outputH &&
           batches == other.batches && vertices.size() == other.vertices.size() &&
           indices.size() == other.indices.size() &&
           std::memcmp(vertices.data(), other.vertices.data(), vertices.size() * sizeof(SDL_Vertex)) == 0 &&
           std::memcmp(indices.data(), other.indices.data(), indices.size() * sizeof(int)) == 0;
}

void DrawFrame::Send(SDL_Renderer* renderer) const {
    if (clear) SDL_RenderClear(renderer);
    // A negative size equals no clip the scene renderer records, so the first batch sets its own.
    SDL_Rect clip{0, 0, -1, -1};
    for (const DrawBatch& b : batches) {
        if (b.clip.x != clip.x || b.clip.y != clip.y || b.clip.w != clip.w || b.clip.h != clip.h) {
            SDL_RenderSetClipRect(renderer, &b.clip);
            clip = b.clip;
        }
        if (b.texture) {
            // The filtering is the texture's state in GL and changes at once, under draws still queued:
            // those are sent first. The blending is taken with each queued draw.
            SDL_ScaleMode filter = SDL_ScaleModeLinear;
            SDL_GetTextureScaleMode(b.texture, &filter);
            if (filter != b.filter) {
                SDL_RenderFlush(renderer);
                SDL_SetTextureScaleMode(b.texture, b.filter);
            }
            SDL_SetTextureBlendMode(b.texture, b.blend);
        } else {
            SDL_SetRenderDrawBlendMode(renderer, b.blend);
        }
        SDL_RenderGeometry(renderer, b.texture, vertices.data() + b.firstVertex, b.vertexCount,
                           indices.data() + b.firstIndex, b.indexCount);
    }
    // Clipping and blending would otherwise stay as the last batch set them for whatever is drawn
    // next.
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

} // namespace Tallowmere::Platform::Sdl
