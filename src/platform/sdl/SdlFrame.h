#pragma once
// One frame's drawing as a list of batches (geometry with its texture, clipping, blending and filtering),
// built first and sent to the renderer afterwards, so that a frame that would draw exactly what the
// window shows already need not be sent at all: in software GL, filling the window's pixels is most of
// a frame's cost.
#include <SDL.h>
#include <cstdint>
#include <vector>

namespace Tallowmere::Platform::Sdl {

struct DrawBatch {
    SDL_Texture* texture = nullptr;
    SDL_Rect clip{};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_ScaleMode filter = SDL_ScaleModeLinear;
    int firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    bool operator==(const DrawBatch& o) const {
        return texture == o.texture && clip.x == o.clip.x && clip.y == o.clip.y && clip.w == o.clip.w &&
               clip.h == o.clip.h && blend == o.blend && filter == o.filter && firstVertex == o.firstVertex &&
               vertexCount == o.vertexCount && firstIndex == o.firstIndex && indexCount == o.indexCount;
    }
};

struct DrawFrame {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices; // relative to their batch's first vertex
    std::vector<DrawBatch> batches;
    bool clear = false; // the window is cleared before the batches
    int outputW = 0, outputH = 0;

    void Reset(int width, int height);
    // Whether both draw the same pixels: the same batches of the same geometry, bit for bit.
    bool SameAs(const DrawFrame& other) const;
    // Sends the frame to the renderer (presenting is the caller's).
    void Send(SDL_Renderer* renderer) const;
};

} // namespace Tallowmere::Platform::Sdl
