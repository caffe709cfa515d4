#pragma once
// Draws the scene graph with an SDL renderer, in the order CollectDrawOrder gives: images (picture or
// plain colour box; colour x tint x group alpha; fill amounts; nine-slice; preserve-aspect), texts laid
// out by LayoutText with the real font, particles, and the clipping of scroll views. Every node is drawn
// through its world matrix, so rotation and scale apply to all of them.
#include "platform/EventSystem.h"
#include "platform/Geometry.h"
#include "platform/Picture.h"
#include "platform/sdl/SdlFrame.h"
#include "platform/sdl/SdlText.h"

#include <SDL.h>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tallowmere::Platform {
class App;
class Image;
class Text;
} // namespace Tallowmere::Platform

namespace Tallowmere::Platform::Sdl {

// Where the logical screen lies in the window's pixels: scaled to fit, centred, with bars on the sides
// that do not fit (letterboxing). Logical y grows upward, pixel y downward.
struct Viewport {
    float scale = 1, offsetX = 0, offsetY = 0;
    float logicalW = 1280, logicalH = 720;
    int outputW = 1280, outputH = 720;

    static Viewport Fit(int outputW, int outputH, float logicalW, float logicalH);
    Affine2 Matrix() const { return {scale, 0, 0, -scale, offsetX, offsetY + scale * logicalH}; }
    Vec2 ToOutput(Vec2 logical) const { return Matrix().Apply(logical); }
    Vec2 ToLogical(Vec2 output) const {
        return {(output.x - offsetX) / scale, logicalH - (output.y - offsetY) / scale};
    }
    // The pixel rectangle (top-left origin) of a logical rectangle.
    SDL_Rect ToOutputRect(const Rect& logical) const;
};

class SceneRenderer {
public:
    // font may be null (no text is drawn then).
    SceneRenderer(SDL_Renderer* renderer, Font* font);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears the window with the renderer's draw colour (unless the first picture drawn covers every
    // pixel opaquely) and draws the scene. Returns false, drawing nothing, when the frame would draw
    // exactly what the last one drawn did with the same textures (the window still shows it), unless
    // `always` or the last kMaxSkipped frames were not drawn either.
    bool Draw(App& app, const Viewport& viewport, bool always = false);
    static constexpr int kMaxSkipped = 30;
    size_t CachedTextures() const { return textures_.size(); }
    // Draw calls of the last frame built (drawn or not).
    uint64_t LastFrameDrawCalls() const { return lastDrawCalls_; }
    // Pixels the last frame built covers, counted once per draw that covers them (inside the clipping),
    // and of those the ones sampled without filtering and the ones written without blending.
    struct PixelCounts {
        double drawn = 0, nearest = 0, unblended = 0;
    };
    const PixelCounts& LastFramePixels() const { return lastPixels_; }
    // Frames not drawn because nothing changed: in all, and whether the last one was.
    uint64_t SkippedFrames() const { return skippedFrames_; }
    bool LastFrameSkipped() const { return lastSkipped_; }
    const GlyphAtlas* Atlas() const { return atlas_.get(); }
    GlyphAtlas* Atlas() { return atlas_.get(); }
    // The atlas as a new window has it (benchmarks of a session's first visit to a screen).
    void StartAtlasAfresh();
    // Glyphs of a text to render ahead: in each frame, up to kPreparedPerFrame glyphs in all are
    // rendered, those the frame shows first.
    void PrepareText(const std::string& text, const TextStyle& style);
    static constexpr size_t kPreparedPerFrame = 24;

private:
    // A text's layout and its glyphs in the atlas, kept from frame to frame while the text, its style
    // and its width stay the same (laying a text out costs more than drawing it).
    struct TextEntry {
        std::string text;
        TextStyle style;
        Vec2 box;                // the node's size: a body text grown by the scale may have to fit it
        float bodyTextScale = 1; // the scale it was laid out at
        bool laidOut = false;
        TextLayoutResult layout;
        // Per character of the layout's runs, in order: its glyph (nullptr: nothing to draw) and advance.
        std::vector<const GlyphAtlas::Glyph*> glyphs;
        std::vector<float> advances;
        std::vector<size_t> runEnds; // where each run's characters end
        uint64_t glyphResets = ~uint64_t{0};
        float glyphScale = 0;
        uint64_t usedInFrame = 0;
    };
    // The entry of a text, laid out again when the text or its style changed.
    TextEntry& LaidOut(const Text& text);
    bool GlyphsFound(const TextEntry& entry) const;
    // The glyphs of a text, asked for all texts of a frame together and then found one text at a time.
    void WantGlyphs(const TextEntry& entry);
    void FindGlyphs(TextEntry& entry);
    std::vector<GlyphAtlas::GlyphKey> wantedGlyphs_;
    struct AskedGlyph {
        char32_t c;
        float fontSize; // its pixel size follows the window's scale when it is rendered
        bool bold;
    };
    std::deque<AskedGlyph> asked_;
    void RenderAsked(size_t most);
    void SweepTexts();

    void DrawImage(const DrawItem& item, const Affine2& m);
    void DrawText(const DrawItem& item, const Affine2& m, App& app, const TextEntry& entry);
    // Puts what this frame draws into the atlas before anything is drawn: a texture changed after
    // draws that use it were sent makes the GPU finish those first, once for every new glyph or picture.
    void PrepareAtlas();
    // A store picture the frame draws, into the atlas before the first draw call; with a budget, only
    // when it is not there yet and the budget allows (taking one from it).
    void PlacePicture(const Sprite& sprite, int* budget);
    static constexpr int kPlacedAheadPerFrame = 6;
    // Pictures the store decoded ahead (behind a screen's loading indicator), into the atlas or their own
    // textures a share a frame, so that the frame that first shows them has nothing to upload.
    void UploadAhead();
    static constexpr size_t kUploadAheadPixels = size_t{1} << 20;
    // Whether any of an image may show (its rectangle is not wholly outside its clipping).
    bool MayShow(const DrawItem& item, const Image& img) const;
    int GlyphPixels(float fontSize) const;
    void DrawParticles(const DrawItem& item, const Affine2& m);
    void DrawSkeleton(const DrawItem& item, const Affine2& m);
    bool SetClip(const DrawItem& item);

    std::shared_ptr<Picture> PictureOf(const Sprite& sprite);
    // The texture of a picture and where the picture lies in it (uvMap_); atlas pages for small pictures.
    SDL_Texture* TextureFor(const Sprite& sprite, const std::shared_ptr<Picture>& picture);
    SDL_Texture* TextureOf(const std::shared_ptr<Picture>& picture);
    SDL_Texture* SoftDot();
    void SweepTextures();

    // Geometry of one draw call, in output pixels.
    void Vertex(const Affine2& m, Vec2 local, Vec2 uv, SDL_Color c);
    void Quad(const Affine2& m, const Rect& r, const Rect& uv, SDL_Color c);
    // A quad of output corners (bottom-left, bottom-right, top-right, top-left of the picture) and their
    // texture coordinates; nothing when the clipping hides all of it.
    void EmitQuad(const Vec2 (&p)[4], const Vec2 (&uv)[4], SDL_Color c);
    void EmitOneQuad(const Vec2 (&p)[4], const Vec2 (&uv)[4], SDL_Color c);
    static bool Outside(const SDL_Rect& clip, const Vec2* p, int n);
    bool OutsideClip(const Vec2* p, int n) const { return Outside(clip_, p, n); }
    int BatchBase() const { return static_cast<int>(frame_.vertices.size()) - batchStart_; }
    void NineSlice(const Affine2& m, const Rect& r, const Image& img, const Picture& pic, SDL_Color c);
    void Radial(const Affine2& m, const Rect& r, float amount, bool counterClockwise, SDL_Color c);
    // Geometry goes into one batch while the texture, the clipping, the blending and the filtering stay
    // the same; Use switches the texture (closing the batch first), FlushBatch closes it.
    void Use(SDL_Texture* texture, int atlasPage = -1);
    // The blending and filtering the next geometry needs. Opaque geometry looks the same blended or
    // not, and geometry at one texel per output pixel the same filtered or not: either joins the batch
    // as it is, and a batch of only such geometry is drawn the cheaper way. Large areas of it switch the
    // batch to the cheaper way at once (small ones would cost a draw call more than they save).
    void UseModes(bool opaque, bool oneToOne, float area);
    static constexpr float kSwitchArea = 16384;
    // A plain colour box: the white square of the batch's atlas page when there is one, so that it joins
    // the batch, else no texture.
    void UsePlain();
    void FlushBatch();

    SDL_Renderer* renderer_;
    // SDL's own renderer: its triangles keep texture coordinates times twice their area in 32 bits, which
    // overflows for a large triangle far into a texture (garbage pixels, or a read outside the texture),
    // so large quads go to it in pieces.
    bool software_ = false;
    Font* font_;
    std::unique_ptr<GlyphAtlas> atlas_;
    Viewport viewport_;
    std::vector<DrawItem> order_;
    std::vector<TextEntry*> texts_; // of the texts of order_, by index (nullptr: not drawn)
    std::unordered_map<const Text*, TextEntry> textCache_;
    // The frame being built and the last one drawn.
    DrawFrame frame_, shown_;
    int batchStart_ = 0, batchIndexStart_ = 0; // where the open batch begins in frame_
    double batchArea_ = 0;
    enum class Need : uint8_t { Any, Costly, Cheap }; // blending / linear filtering, or neither
    Need batchBlend_ = Need::Any, batchFilter_ = Need::Any;
    SDL_Texture* batchTexture_ = nullptr;
    int batchPage_ = -1;
    PixelCounts pixels_, lastPixels_;
    // Textures destroyed: a frame after that is drawn whatever its geometry.
    uint64_t texturesGone_ = 0, shownGone_ = ~uint64_t{0};
    uint64_t skippedFrames_ = 0;
    int skippedInRow_ = 0;
    bool lastSkipped_ = false;
    // Texture coordinates of the picture being drawn: u' = x + u * w, v' = y + v * h.
    Rect uvMap_{0, 0, 1, 1};
    uint64_t drawCalls_ = 0;
    struct CachedTexture {
        std::weak_ptr<Picture> picture;
        SDL_Texture* texture = nullptr;
    };
    // Whether the first item drawn is an opaque picture over the whole window, so that clearing the
    // window first would be wasted (filling the window's pixels is most of a frame's cost in software).
    bool CoversWindow(const DrawItem& item);
    // Whether every pixel of a picture is opaque (known by its id).
    bool Opaque(const Picture& picture);
    std::unordered_map<uint64_t, bool> opaque_;
    std::unordered_map<uint64_t, CachedTexture> textures_;
    std::unordered_map<std::string, bool> missingReported_;
    SDL_Texture* softDot_ = nullptr;
    bool clipOn_ = false;
    SDL_Rect clip_{};
    uint64_t frames_ = 0;
    uint64_t lastDrawCalls_ = 0;
};

} // namespace Tallowmere::Platform::Sdl
