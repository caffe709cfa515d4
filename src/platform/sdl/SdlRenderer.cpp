/*
 * Turns the node tree into batches of textured triangles and sends them to SDL, unless they would
 * repeat the frame sent last. Draw sets the order: take prefetched pictures, collect the nodes,
 * put their pictures and glyphs into the atlas, then walk the nodes and emit geometry. The
 * emitting methods share a current clipping, texture, uv mapping and set of modes, so clipping
 * comes first, then the texture, then UseModes, then the geometry. Vertices and indices gather in
 * frame_ until FlushBatch closes them into a DrawBatch, which a change of clipping, texture or
 * clashing modes brings about.
 */
#include "platform/sdl/SdlRenderer.h"

#include "net/Log.h"
#include "platform/App.h"
#include "platform/Skeleton.h"
#include "platform/Text.h"
#include "platform/Widgets.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace Tallowmere::Platform::Sdl {

namespace {

constexpr float kPi = 3.14159265358979f;

// Whether a rectangle drawn through m shows a picture of w x h texels at one texel per output pixel,
// texel centres on pixel centres: sampled the same with or without filtering.
bool OneTexelPerPixel(const Affine2& m, const Rect& r, int w, int h) {
    // The tolerance is for the whole picture, not for one texel: 512 texels shown on 512.02 pixels
    // fail, because sampling would drift by 0.02 of a pixel from one edge to the other.
    constexpr float eps = 0.01f;
    // Local y goes up and output y goes down, so an upright, unmirrored picture has a positive a
    // and a negative d; b or c other than zero means it is turned or skewed.
    if (std::fabs(m.b) > 1e-5f || std::fabs(m.c) > 1e-5f || m.a <= 0 || m.d >= 0) return false;
    if (std::fabs(m.a * r.w - static_cast<float>(w)) > eps ||
        std::fabs(-m.d * r.h - static_cast<float>(h)) > eps)
        return false;
    // With the size already matched, one corner on a whole pixel puts the rest of the texels in
    // line too.
    Vec2 topLeft = m.Apply({r.x, r.YMax()});
    return std::fabs(topLeft.x - std::round(topLeft.x)) <= eps &&
           std::fabs(topLeft.y - std::round(topLeft.y)) <= eps;
}

// Clamping comes before scaling so that a channel outside 0 to 1 cannot wrap round in its byte:
// 1.2 becomes 255, and 0.5 becomes 128.
SDL_Color ToSdl(Color c) {
    auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// Where the baseline of a line lies below its top: the em box centred in the line box, with the
// ideographs' usual 0.88 em above the baseline.
float BaselineBelowTop(const TextLine& line) {
    return (line.height - line.ascent) * 0.5f + line.ascent * 0.88f;
}

} // namespace

// Takes the smaller of the two ratios, so the logical screen fits whole and keeps its shape, and
// splits the space left over evenly. A logical 1280 x 720 on an output of 1920 x 1200 gets a scale
// of 1.5 and an offsetY of (1200 - 1080) / 2 = 60.
Viewport Viewport::Fit(int outputW, int outputH, float logicalW, float logicalH) {
    Viewport v;
    v.outputW = outputW, v.outputH = outputH;
    v.logicalW = logicalW, v.logicalH = logicalH;
    // Returning here keeps the divisions below away from a zero size and leaves scale and offsets
    // at their defaults.
    if (logicalW <= 0 || logicalH <= 0 || outputW <= 0 || outputH <= 0) return v;
    v.scale = std::min(static_cast<float>(outputW) / logicalW, static_cast<float>(outputH) / logicalH);
    v.offsetX = (static_cast<float>(outputW) - logicalW * v.scale) * 0.5f;
    v.offsetY = (static_cast<float>(outputH) - logicalH * v.scale) * 0.5f;
    return v;
}

// Rounds outwards, so a pixel touched in part counts as inside: edges at 10.4 and 20.2 give x = 10
// and a width of 11. The minimum and maximum make the result independent of which way the y axis
// runs.
SDL_Rect Viewport::ToOutputRect(const Rect& r) const {
    Vec2 a = ToOutput({r.x, r.YMax()}), b = ToOutput({r.XMax(), r.y});
    int x0 = static_cast<int>(std::floor(std::min(a.x, b.x))),
        y0 = static_cast<int>(std::floor(std::min(a.y, b.y)));
    int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x))),
        y1 = static_cast<int>(std::ceil(std::max(a.y, b.y)));
    return {x0, y0, x1 - x0, y1 - y0};
}

// The thread count below copes with hardware_concurrency reporting 0 for unknown: that clamps to 1
// and leaves no extra thread, while 8 cores give 4 - 1 = 3.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Font* font) : renderer_(renderer), font_(font) {
    SDL_RendererInfo info{};
    // EmitQuad cuts large quads into pieces when this is set. Without a renderer, or when SDL
    // cannot describe it, the flag stays false.
    software_ =
        renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    // A font that is missing or not open reaches the atlas as null; PrepareText, PrepareAtlas and
    // DrawText test the font themselves before they deal with glyphs.
    atlas_ = std::make_unique<GlyphAtlas>(renderer_, font_ && font_->IsOpen() ? font_ : nullptr);
    atlas_->Reserve(GlyphAtlas::kMaxPages);
    // Up to three threads besides the frame's own render a new screen's glyphs, where the machine has
    // the cores for them beside the drawing.
    atlas_->SetRenderingThreads(std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4) - 1);
    PictureStore::Instance().SetUploadsAhead(true);
}

// Glyphs still queued by PrepareText are dropped as well, so text wanted ahead has to be asked for
// again afterwards.
void SceneRenderer::StartAtlasAfresh() {
    atlas_->Clear();
    asked_.clear();
}

// Queues characters without rendering them, repeats included. The font size is stored in logical
// units and RenderAsked turns it into pixels later, so a change of the window's scale in between
// is taken into account.
void SceneRenderer::PrepareText(const std::string& text, const TextStyle& style) {
    if (!font_ || !font_->IsOpen()) return;
    // Wrapping changes where the glyphs go, not which they are.
    for (const TextLine& line : LayoutText(text, style, 0, App::Metrics()).lines)
        for (const TextRun& run : line.runs)
            for (char32_t ch : DecodeUtf8(run.text))
                asked_.push_back({ch, run.fontSize, run.bold});
}

// Takes glyphs from the front of the queue until `most` new ones are gathered. Repeats and glyphs
// the atlas already holds are dropped without counting, so one call can empty a long queue and
// render little or nothing.
void SceneRenderer::RenderAsked(size_t most) {
    std::vector<GlyphAtlas::GlyphKey> batch;
    while (!asked_.empty() && batch.size() < most) {
        const AskedGlyph a = asked_.front();
        asked_.pop_front();
        const GlyphAtlas::GlyphKey key{a.c, GlyphPixels(a.fontSize), a.bold};
        const bool inBatch = std::any_of(batch.begin(), batch.end(), [&](const GlyphAtlas::GlyphKey& k) {
            return k.c == key.c && k.px == key.px && k.bold == key.bold;
        });
        if (!inBatch && !atlas_->HoldsGlyph(key)) batch.push_back(key);
    }
    if (!batch.empty()) atlas_->Prepare(batch);
}

// The SDL renderer must still exist at this point, since destroying it frees its textures. Entries
// of textures_ may hold null, kept for pictures whose texture could not be made.
SceneRenderer::~SceneRenderer() {
    PictureStore::Instance().SetUploadsAhead(false);
    for (auto& [id, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    if (softDot_) SDL_DestroyTexture(softDot_);
}

// A picture carried by the sprite itself wins over its key. The result is null for a sprite with
// neither, and for a key the store has no picture for.
std::shared_ptr<Picture> SceneRenderer::PictureOf(const Sprite& sprite) {
    if (sprite.picture) return sprite.picture;
    if (sprite.key.empty()) return nullptr;
    auto picture = PictureStore::Instance().Get(sprite.key);
    // emplace reports an insertion the first time a key comes up, so a missing picture is logged
    // once and not again in each frame that draws it.
    if (!picture && missingReported_.emplace(sprite.key, true).second)
        Log::Debugf("picture '{}' is not there; drawing its colour instead", sprite.key);
    return picture;
}

// Keeps one texture per picture id with a weak reference to its picture. An expired entry under
// the same id belonged to an earlier picture, so its texture is destroyed and made anew. A failed
// creation is stored as null, which keeps it from being tried and logged again while the picture
// lives.
SDL_Texture* SceneRenderer::TextureOf(const std::shared_ptr<Picture>& picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
    auto it = textures_.find(picture->id);
    if (it != textures_.end() && !it->second.picture.expired()) return it->second.texture;
    if (it != textures_.end()) {
        // Draw compares this count before it skips a frame, so a texture destroyed between frames
        // has to be counted.
        if (it->second.texture) SDL_DestroyTexture(it->second.texture), ++texturesGone_;
        textures_.erase(it);
    }
    // RGBA32 names the order of the bytes in memory, red first, whatever the machine's byte order;
    // that is how the picture's pixels are laid out.
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                             picture->width, picture->height);
    if (texture) {
        SDL_UpdateTexture(texture, nullptr, picture->rgba.data(), picture->width * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    } else {
        Log::Warningf("cannot make a texture of {} x {}: {}", picture->width, picture->height,
                      SDL_GetError());
    }
    textures_[picture->id] = {picture, texture};
    return texture;
}

// Makes the sprite's texture the current one and points uvMap_ at the part of it the picture takes
// up, so callers go on using uvs from 0 to 1. On null the batch's texture is left as it was, and
// the caller has to choose something else, such as UsePlain or SoftDot.
SDL_Texture* SceneRenderer::TextureFor(const Sprite& sprite, const std::shared_ptr<Picture>& picture) {
    uvMap_ = {0, 0, 1, 1};
    if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
    // Pictures of the store live as long as the program; pictures made at run time come and go, and keep
    // textures of their own that go with them.
    if (!sprite.picture &&
        picture->rgba.size() >= static_cast<size_t>(picture->width) * picture->height * 4) {
        if (const auto* placed =
                atlas_->GetPicture(picture->id, picture->width, picture->height, picture->rgba.data())) {
            constexpr float page = GlyphAtlas::kPageSize;
            // Were a page 1024 wide, a picture 128 wide at x = 256 would get x = 0.25 and w =
            // 0.125, and its middle, u = 0.5, would land at 0.3125.
            uvMap_ = {static_cast<float>(placed->rect.x) / page, static_cast<float>(placed->rect.y) / page,
                      static_cast<float>(placed->rect.w) / page, static_cast<float>(placed->rect.h) / page};
            Use(atlas_->Page(placed->page), placed->page);
            return atlas_->Page(placed->page);
        }
    }
    SDL_Texture* texture = TextureOf(picture);
    if (texture) Use(texture);
    return texture;
}

// Looks at the alpha bytes once per picture id and remembers the answer, stopping at the first
// that is not 255. A picture with fewer bytes than its size needs counts as not opaque.
bool SceneRenderer::Opaque(const Picture& picture) {
    if (auto it = opaque_.find(picture.id); it != opaque_.end()) return it->second;
    bool opaque = picture.rgba.size() >= static_cast<size_t>(picture.width) * picture.height * 4;
    for (size_t i = 3; opaque && i < picture.rgba.size(); i += 4)
        opaque = picture.rgba[i] == 255;
    opaque_[picture.id] = opaque;
    return opaque;
}

// Tells whether this item alone hides the whole window, which makes clearing it needless. Doubtful
// cases answer false: a wrong yes would leave old pixels showing, while a wrong no costs one
// clear.
bool SceneRenderer::CoversWindow(const DrawItem& item) {
    if (!IsImageKind(item.node->Kind()) || item.clipped) return false;
    const auto& img = static_cast<const Image&>(*item.node);
    Color color = img.GetColor() * img.Tint();
    // Anything translucent, partly filled or narrowed to the picture's shape would let the
    // window's old contents show through or beside it.
    if (color.a * item.alpha < 1 || img.GetFillMethod() != FillMethod::None || img.PreserveAspect())
        return false;
    auto s = img.GetSlice();
    if (s.left > 0 || s.right > 0 || s.top > 0 || s.bottom > 0) return false;
    // The logical screen fills the window (no bars beside it to clear).
    SDL_Rect screen = viewport_.ToOutputRect({0, 0, viewport_.logicalW, viewport_.logicalH});
    if (screen.x != 0 || screen.y != 0 || screen.w != viewport_.outputW || screen.h != viewport_.outputH)
        return false;
    auto picture = PictureOf(img.GetSprite());
    if (!picture || picture->width <= 0 || picture->height <= 0 || !Opaque(*picture)) return false;
    Affine2 m = viewport_.Matrix() * img.WorldMatrix();
    // The test below compares two opposite corners, and these describe the covered area just while
    // the rectangle is neither turned nor skewed.
    if (std::fabs(m.b) > 1e-4f || std::fabs(m.c) > 1e-4f) return false;
    Rect r = img.LocalRect();
    Vec2 a = m.Apply({r.x, r.y}), b = m.Apply({r.XMax(), r.YMax()});
    return std::min(a.x, b.x) <= 0 && std::min(a.y, b.y) <= 0 &&
           std::max(a.x, b.x) >= static_cast<float>(viewport_.outputW) &&
           std::max(a.y, b.y) >= static_cast<float>(viewport_.outputH);
}

// TextureOf checks for expired pictures itself, so this sweep frees memory and does not decide
// what is drawn; running it now and then is enough.
void SceneRenderer::SweepTextures() {
    // Pictures made at run time (downloads, crops) come and go; their textures go with them.
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.picture.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture), ++texturesGone_;
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Made at the first call and kept: a white dot, so that the vertex colour alone tints it. Its
// alpha is the square of the nearness to the centre: halfway to the rim it is 0.5 x 0.5 x 255,
// stored as 63. If SDL cannot make the texture, the next call tries again.
SDL_Texture* SceneRenderer::SoftDot() {
    if (softDot_) return softDot_;
    constexpr int n = 64;
    std::vector<uint8_t> rgba(static_cast<size_t>(n) * n * 4, 255);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Adding 0.5 measures from pixel centres, so x runs evenly from -0.984 to 0.984 and
            // the dot is symmetric.
            float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1,
                  dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
            // In the corners the distance is over 1; without the clamp the negative value would
            // turn positive when squared and the corners would show.
            float f = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
            rgba[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4 + 3] =
                static_cast<uint8_t>(f * f * 255);
        }
    }
    softDot_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, n, n);
    if (softDot_) {
        SDL_UpdateTexture(softDot_, nullptr, rgba.data(), n * 4);
        SDL_SetTextureBlendMode(softDot_, SDL_BLENDMODE_BLEND);
    }
    return softDot_;
}

// Applies uvMap_ itself, unlike EmitQuad, whose uvs must be mapped already. Adding the indices is
// left to the caller.
void SceneRenderer::Vertex(const Affine2& m, Vec2 local, Vec2 uv, SDL_Color c) {
    Vec2 p = m.Apply(local);
    frame_.vertices.push_back({{p.x, p.y}, c, {uvMap_.x + uv.x * uvMap_.w, uvMap_.y + uv.y * uvMap_.h}});
}

// Points lying on an edge count as beyond it, as they cover no pixel inside. A shape that passes a
// corner of the clipping slantwise is not recognised, which costs a little drawing but loses
// nothing. With no points at all the answer is true.
bool SceneRenderer::Outside(const SDL_Rect& clip, const Vec2* p, int n) {
    // Wholly on the far side of one of the clipping's edges: the scissor would drop every pixel.
    const float x0 = static_cast<float>(clip.x), y0 = static_cast<float>(clip.y);
    const float x1 = x0 + static_cast<float>(clip.w), y1 = y0 + static_cast<float>(clip.h);
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < n; ++i) {
        left = left && p[i].x <= x0;
        right = right && p[i].x >= x1;
        above = above && p[i].y <= y0;
        below = below && p[i].y >= y1;
    }
    return left || right || above || below;
}

void SceneRenderer::EmitQuad(const Vec2 (&p)[4], const Vec2 (&uv)[4], SDL_Color c) {
    // A piece of at most kPiece x kPiece pixels keeps 8 x a triangle's area x a texel coordinate (up to
    // 8192) inside 32 bits in SDL's own renderer.
    constexpr float kPiece = 128;
    // Adding the two extents of an edge gives at least its length, so turned quads are cut finely
    // enough: an edge going 90 across and 90 down counts as 180 and is cut in two, though it is
    // about 127 long.
    const float w = std::max(std::fabs(p[1].x - p[0].x), std::fabs(p[2].x - p[3].x)) +
                    std::max(std::fabs(p[1].y - p[0].y), std::fabs(p[2].y - p[3].y));
    const float h = std::max(std::fabs(p[3].y - p[0].y), std::fabs(p[2].y - p[1].y)) +
                    std::max(std::fabs(p[3].x - p[0].x), std::fabs(p[2].x - p[1].x));
    // A quad wholly outside the clipping goes to EmitOneQuad uncut, which drops it at once and
    // saves working out its pieces.
    if (!software_ || (w <= kPiece && h <= kPiece) || OutsideClip(p, 4)) {
        EmitOneQuad(p, uv, c);
        return;
    }
    // 300 x 100 pixels gives 3 x 1 pieces of 100 x 100. A side without length gives no pieces,
    // which is right for a quad without area.
    const int nx = static_cast<int>(std::ceil(w / kPiece)), ny = static_cast<int>(std::ceil(h / kPiece));
    // Bilinear over the corners (top-left, top-right, bottom-right, bottom-left).
    auto at = [](const Vec2(&q)[4], float s, float t) {
        // The callers here start at the bottom-left corner, so "top" is simply the edge from p[0]
        // to p[1]. What matters is that points and uvs go round in the same order.
        Vec2 top{q[0].x + (q[1].x - q[0].x) * s, q[0].y + (q[1].y - q[0].y) * s};
        Vec2 bottom{q[3].x + (q[2].x - q[3].x) * s, q[3].y + (q[2].y - q[3].y) * s};
        return Vec2{top.x + (bottom.x - top.x) * t, top.y + (bottom.y - top.y) * t};
    };
    for (int j = 0; j < ny; ++j) {
        // The end of one piece and the start of the next come from the same division, so the edges
        // they share match bit for bit and no gap opens between them.
        const float t0 = static_cast<float>(j) / ny, t1 = static_cast<float>(j + 1) / ny;
        for (int i = 0; i < nx; ++i) {
            const float s0 = static_cast<float>(i) / nx, s1 = static_cast<float>(i + 1) / nx;
            const Vec2 piece[4] = {at(p, s0, t0), at(p, s1, t0), at(p, s1, t1), at(p, s0, t1)};
            const Vec2 pieceUv[4] = {at(uv, s0, t0), at(uv, s1, t0), at(uv, s1, t1), at(uv, s0, t1)};
            EmitOneQuad(piece, pieceUv, c);
        }
    }
}

// Adds two triangles that share the diagonal from p[0] to p[2]. The clipping is tested here again
// so that the hidden pieces of a large quad are left out one by one.
void SceneRenderer::EmitOneQuad(const Vec2 (&p)[4], const Vec2 (&uv)[4], SDL_Color c) {
    if (OutsideClip(p, 4)) return;
    // Must be read before the vertices are added, since indices count from the batch's first
    // vertex.
    int base = BatchBase();
    for (int i = 0; i < 4; ++i)
        frame_.vertices.push_back({{p[i].x, p[i].y}, c, {uv[i].x, uv[i].y}});
    for (int i : {0, 1, 2, 0, 2, 3})
        frame_.indices.push_back(base + i);
    // The pixels it covers: inside the clipping when axis-aligned (nearly all are), else its own area.
    if (p[0].y == p[1].y && p[1].x == p[2].x) {
        float x0 = std::max(std::min(p[0].x, p[2].x), static_cast<float>(clip_.x)),
              x1 = std::min(std::max(p[0].x, p[2].x), static_cast<float>(clip_.x + clip_.w)),
              y0 = std::max(std::min(p[0].y, p[2].y), static_cast<float>(clip_.y)),
              y1 = std::min(std::max(p[0].y, p[2].y), static_cast<float>(clip_.y + clip_.h));
        if (x1 > x0 && y1 > y0) batchArea_ += static_cast<double>((x1 - x0) * (y1 - y0));
    } else {
        // The shoelace sum: twice the area, with a sign that depends on which way round the
        // corners go. A 10 x 10 square gives 200 either way after fabs, so 100 pixels. The
        // clipping is not taken off here.
        float twice = 0;
        for (int i = 0; i < 4; ++i)
            twice += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
        batchArea_ += std::fabs(twice) * 0.5;
    }
}

// uv: (u0, v0) at the rectangle's top-left, (u0 + w, v0 + h) at its bottom-right (picture rows top first).
void SceneRenderer::Quad(const Affine2& m, const Rect& r, const Rect& uv, SDL_Color c) {
    // r.y is the lower edge while v grows downwards in the picture, so the points at r.y are
    // paired with uv.YMax(). Swapping one list without the other would turn pictures upside down.
    const Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}),
                       m.Apply({r.x, r.YMax()})};
    auto map = [&](float u, float v) { return Vec2{uvMap_.x + u * uvMap_.w, uvMap_.y + v * uvMap_.h}; };
    const Vec2 t[4] = {map(uv.x, uv.YMax()), map(uv.XMax(), uv.YMax()), map(uv.XMax(), uv.y),
                       map(uv.x, uv.y)};
    EmitQuad(p, t, c);
}

// Cuts the rectangle into three columns and three rows: corners keep their size, edges stretch one
// way and the middle both ways. Slices are in texels for the uvs and in local units for the
// positions: a left slice of 10 in a picture 40 wide ends at u = 0.25 and 10 units from the left
// edge.
void SceneRenderer::NineSlice(const Affine2& m, const Rect& r, const Image& img, const Picture& pic,
                              SDL_Color c) {
    auto s = img.GetSlice();
    float pw = static_cast<float>(pic.width), ph = static_cast<float>(pic.height);
    // Borders shrink together when the rectangle is smaller than they are.
    float kx = s.left + s.right > r.w ? r.w / (s.left + s.right) : 1;
    // Top and bottom borders of 30 in a height of 40 give 40 / 60, so 20 each and nothing for the
    // middle row. DrawImage has refused rectangles without height, so the divisor here is above
    // zero.
    float ky = s.top + s.bottom > r.h ? r.h / (s.top + s.bottom) : 1;
    float xs[4] = {r.x, r.x + s.left * kx, r.XMax() - s.right * kx, r.XMax()};
    float ys[4] = {r.YMax(), r.YMax() - s.top * ky, r.y + s.bottom * ky, r.y}; // top to bottom
    float us[4] = {0, s.left / pw, 1 - s.right / pw, 1};
    float vs[4] = {0, s.top / ph, 1 - s.bottom / ph, 1};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // ys runs from the top down, so the next entry is this cell's lower edge and serves as
            // its y.
            Rect q{xs[col], ys[row + 1], xs[col + 1] - xs[col], ys[row] - ys[row + 1]};
            // Borders of zero and a middle squeezed away leave empty cells, which need no
            // vertices.
            if (q.w <= 0 || q.h <= 0) continue;
            Quad(m, q, {us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]}, c);
        }
    }
}

// A pie from the top, clockwise (or counter-clockwise), over `amount` of the turn. The fan's rim follows
// the rectangle's edges through its corners, so the covered area is exact.
void SceneRenderer::Radial(const Affine2& m, const Rect& r, float amount, bool counterClockwise,
                           SDL_Color c) {
    if (amount <= 0) return;
    Vec2 centre = r.Center();
    float hw = r.w * 0.5f, hh = r.h * 0.5f;
    float side = counterClockwise ? -1.f : 1.f;
    // Follows the direction from the centre until it meets the nearer pair of edges; 1e9 stands
    // for a pair it runs parallel to. With hw = 50 and hh = 20, 45 degrees gives about min(70.7,
    // 28.3), the point 20 right and 20 up, on the top edge.
    auto rim = [&](float angle) {
        float dx = std::sin(angle) * side, dy = std::cos(angle);
        float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e9f,
                           std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e9f);
        return Vec2{centre.x + dx * t, centre.y + dy * t};
    };
    float end = std::min(amount, 1.f) * 2 * kPi;
    std::vector<float> angles{0};
    // The corners' angles, measured the same way (from the top, in the fill's direction).
    for (Vec2 corner : {Vec2{hw, hh}, Vec2{hw, -hh}, Vec2{-hw, -hh}, Vec2{-hw, hh}}) {
        // With x first, atan2 measures from the top instead of from the right. Clockwise in a
        // square, the lower-left corner comes out as -135 degrees and is moved to 225. For a
        // quarter turn just the corner at 45 lies before the end, giving the angles 0, 45 and 90.
        float a = std::atan2(corner.x * side, corner.y);
        if (a < 0) a += 2 * kPi;
        if (a > 0 && a < end) angles.push_back(a);
    }
    angles.push_back(end);
    // Counter-clockwise the corners come up in falling order, and the fan needs its rim in rising
    // order.
    std::sort(angles.begin(), angles.end());
    auto uvOf = [&](Vec2 p) { return Vec2{(p.x - r.x) / r.w, 1 - (p.y - r.y) / r.h}; };
    int base = BatchBase();
    Vertex(m, centre, uvOf(centre), c);
    for (float a : angles) {
        Vec2 p = rim(a);
        Vertex(m, p, uvOf(p), c);
    }
    // Rim vertices follow the centre, so n angles give n - 1 triangles: three angles give (0, 1,
    // 2) and (0, 2, 3), counted from base.
    for (size_t i = 1; i + 1 < angles.size() + 1; ++i) {
        frame_.indices.push_back(base);
        frame_.indices.push_back(base + static_cast<int>(i));
        frame_.indices.push_back(base + static_cast<int>(i) + 1);
    }
    // The share of the turn stands in for the share of the area: exact at quarter turns, an
    // estimate between them. It goes into the pixel counts and does not affect the drawing.
    batchArea_ += static_cast<double>(std::fabs(m.a * m.d - m.b * m.c) * r.w * r.h * std::min(amount, 1.f));
}

// The flush has to come before the assignment, because FlushBatch writes batchTexture_ into the
// batch it closes.
void SceneRenderer::Use(SDL_Texture* texture, int atlasPage) {
    if (texture != batchTexture_) FlushBatch();
    batchTexture_ = texture;
    batchPage_ = texture ? atlasPage : -1;
}

// Sets up a solid colour. On an atlas page it samples the page's white square and stays in the
// current batch, so coloured boxes between texts cause no extra draw call. Otherwise it goes on
// without a texture. This relies on the white square lying at the same place on whichever page is
// current.
void SceneRenderer::UsePlain() {
    if (batchPage_ >= 0 && batchTexture_) {
        constexpr float page = GlyphAtlas::kPageSize;
        SDL_Rect white = GlyphAtlas::White();
        // Every corner samples the middle of the white square.
        uvMap_ = {(static_cast<float>(white.x) + static_cast<float>(white.w) * 0.5f) / page,
                  (static_cast<float>(white.y) + static_cast<float>(white.h) * 0.5f) / page, 0, 0};
        return;
    }
    uvMap_ = {0, 0, 1, 1};
    Use(nullptr);
}

// Costly stands for blending or linear filtering, which the geometry needs to look right. Cheap
// asks to go without, worth a batch of its own for a large area. Any is for small pieces that look
// the same both ways. A small opaque icon thus joins the text around it, while a large opaque
// background is parted from the text that follows.
void SceneRenderer::UseModes(bool opaque, bool oneToOne, float area) {
    const bool large = area >= kSwitchArea;
    const Need blend = !opaque ? Need::Costly : large ? Need::Cheap : Need::Any;
    const Need filter = !oneToOne ? Need::Costly : large ? Need::Cheap : Need::Any;
    auto clash = [](Need batch, Need want) {
        return want != Need::Any && batch != Need::Any && batch != want;
    };
    // FlushBatch opens the next batch with no needs.
    if (clash(batchBlend_, blend) || clash(batchFilter_, filter)) FlushBatch();
    // A need stays until the next flush, and Any does not weaken it. When a Costly piece joins a
    // batch of Any pieces, the earlier ones are blended too, which does not change how opaque
    // pixels look.
    if (blend != Need::Any) batchBlend_ = blend;
    if (filter != Need::Any) batchFilter_ = filter;
}

// Closes what was emitted since the last flush, using the clipping, texture and needs as they
// stand now. Whoever changes one of these has to flush first and assign afterwards, or the
// finished geometry would be drawn with the new state.
void SceneRenderer::FlushBatch() {
    const int indexCount = static_cast<int>(frame_.indices.size()) - batchIndexStart_;
    if (indexCount > 0) {
        DrawBatch b;
        b.texture = batchTexture_;
        b.clip = clip_;
        // Needs still at Any mean that everything in the batch is opaque, so it can go unblended;
        // the filtering below follows the same reasoning.
        b.blend = batchBlend_ == Need::Costly ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        // Without a texture there is nothing to filter: the batch keeps the usual filtering.
        b.filter =
            batchFilter_ == Need::Costly || !batchTexture_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
        b.firstVertex = batchStart_;
        b.vertexCount = static_cast<int>(frame_.vertices.size()) - batchStart_;
        b.firstIndex = batchIndexStart_;
        b.indexCount = indexCount;
        frame_.batches.push_back(b);
        ++drawCalls_;
        pixels_.drawn += batchArea_;
        if (batchTexture_ && b.filter == SDL_ScaleModeNearest) pixels_.nearest += batchArea_;
        if (b.blend == SDL_BLENDMODE_NONE) pixels_.unblended += batchArea_;
    } else {
        // Vertices without indices would draw nothing, so they are taken back and the next batch
        // starts where this one did.
        frame_.vertices.resize(static_cast<size_t>(batchStart_));
    }
    batchStart_ = static_cast<int>(frame_.vertices.size());
    batchIndexStart_ = static_cast<int>(frame_.indices.size());
    batchArea_ = 0;
    batchBlend_ = batchFilter_ = Need::Any;
}

// False means that nothing of the item can show, and the caller must skip it; the clipping of the
// item before then stays in force. Items with the same clipping in a row share a batch.
bool SceneRenderer::SetClip(const DrawItem& item) {
    // Everything stays inside the logical screen (the bars beside it stay black), and a clipping node's
    // children inside its rectangle too.
    Rect screen{0, 0, viewport_.logicalW, viewport_.logicalH};
    SDL_Rect r = viewport_.ToOutputRect(item.clipped ? screen.Intersect(item.clip) : screen);
    // An empty clip rectangle would switch clipping off in SDL: nothing of the node shows instead.
    if (r.w <= 0 || r.h <= 0) return false;
    if (!clipOn_ || r.x != clip_.x || r.y != clip_.y || r.w != clip_.w || r.h != clip_.h) {
        FlushBatch();
        clip_ = r;
        clipOn_ = true;
    }
    return true;
}

// Returns true when the frame was sent and false when it was skipped because the window shows the
// same already. `always` sends it in any case.
bool SceneRenderer::Draw(App& app, const Viewport& viewport, bool always) {
    viewport_ = viewport;
    atlas_->BeginFrame();
    UploadAhead();
    frame_.Reset(viewport.outputW, viewport.outputH);
    batchTexture_ = nullptr;
    batchPage_ = -1;
    batchStart_ = batchIndexStart_ = 0;
    batchArea_ = 0;
    batchBlend_ = batchFilter_ = Need::Any;
    pixels_ = {};
    drawCalls_ = 0;
    // Sweeping comes before PrepareAtlas, which fills texts_ with pointers to entries of
    // textCache_; erasing entries after that would leave those pointers dangling. The counter is
    // raised first, so LaidOut marks entries with this frame's number.
    if (++frames_ % 300 == 0) {
        SweepTextures();
        SweepTexts();
    }
    CollectDrawOrder(app.Root(), order_);
    // Done before any geometry is emitted: if the atlas started afresh halfway through, uvs
    // already written would point at the wrong places.
    PrepareAtlas();
    Affine2 screen = viewport.Matrix();
    {
        // Plain nodes draw nothing, so the first item of another kind is the lowest layer. If it
        // covers the window, nothing beneath needs clearing; with nothing to draw, the window is
        // cleared.
        auto first = std::find_if(order_.begin(), order_.end(),
                                  [](const DrawItem& item) { return item.node->Kind() != NodeKind::Node; });
        frame_.clear = first == order_.end() || !CoversWindow(*first);
    }
    for (size_t index = 0; index < order_.size(); ++index) {
        const DrawItem& item = order_[index];
        NodeKind kind = item.node->Kind();
        if (kind == NodeKind::Node) continue;
        if (!SetClip(item)) continue;
        Affine2 m = screen * item.node->WorldMatrix();
        if (IsImageKind(kind)) {
            DrawImage(item, m);
            continue;
        }
        switch (kind) {
        case NodeKind::Text:
            // texts_ runs parallel to order_ and holds null where there is no open font.
            if (texts_[index]) DrawText(item, m, app, *texts_[index]);
            break;
        case NodeKind::Particles:
            DrawParticles(item, m);
            break;
        case NodeKind::Skeleton:
            DrawSkeleton(item, m);
            break;
        default:
            break;
        }
    }
    // The last batch is still open here, and the counts below and the comparison need it in the
    // frame.
    FlushBatch();
    lastDrawCalls_ = drawCalls_;
    lastPixels_ = pixels_;
    // Makes the first item of the next frame set its own clipping instead of trusting this
    // frame's.
    clipOn_ = false;
    // The window shows what was drawn last while nothing it was drawn from changed. Pictures and glyphs
    // only ever go into unused parts of a texture, where nothing drawn before can have sampled; but a
    // texture destroyed (a picture gone, the atlas started afresh) may come back at its address with
    // other pixels.
    const uint64_t gone = texturesGone_ + atlas_->Resets();
    // The cheap tests come first, so the geometry is compared just when they pass. After
    // kMaxSkipped skips in a row the frame is sent even if it is the same.
    lastSkipped_ = !always && skippedInRow_ < kMaxSkipped && gone == shownGone_ && frame_.SameAs(shown_);
    if (lastSkipped_) {
        ++skippedFrames_;
        ++skippedInRow_;
        return false;
    }
    frame_.Send(renderer_);
    // Swapping keeps the sent frame for the next comparison without copying it, and gives frame_
    // the older frame's storage to fill after Reset. A skipped frame leaves shown_ alone, as the
    // two are equal.
    std::swap(frame_, shown_);
    shownGone_ = gone;
    skippedInRow_ = 0;
    return true;
}

// A font size of 20 at a scale of 1.5 gives 30 pixels. The lower bound of 1 also matters to
// DrawText, which divides by the result.
int SceneRenderer::GlyphPixels(float fontSize) const {
    return std::clamp(static_cast<int>(std::lround(fontSize * viewport_.scale)), 1,
                      GlyphAtlas::kMaxPixelSize);
}

// Works in two passes. The first lays out the texts, places pictures and gathers the glyphs still
// needed, so that they are rendered together; the second looks up the places of the glyphs for
// each text.
void SceneRenderer::PrepareAtlas() {
    texts_.assign(order_.size(), nullptr);
    wantedGlyphs_.clear();
    // One allowance for all the hidden pictures of this frame together.
    int ahead = kPlacedAheadPerFrame;
    const bool text = font_ && font_->IsOpen();
    for (size_t i = 0; i < order_.size(); ++i) {
        Node* node = order_[i].node;
        switch (node->Kind()) {
        case NodeKind::Text:
            if (text) {
                TextEntry& e = LaidOut(static_cast<const Text&>(*node));
                if (!GlyphsFound(e)) WantGlyphs(e);
                // The pointer is used until the end of the frame, so textCache_ must keep its
                // entries in place while others are added, as the standard maps do.
                texts_[i] = &e;
            }
            break;
        default:
            if (IsImageKind(node->Kind())) {
                // What shows now goes into the atlas now; what the clipping hides (the rows of a list
                // below its view) a few at a time in the frames after, before it scrolls into view.
                const auto& img = static_cast<const Image&>(*node);
                if (MayShow(order_[i], img)) {
                    PlacePicture(img.GetSprite(), nullptr);
                } else {
                    PlacePicture(img.GetSprite(), &ahead);
                }
            }
            break;
        }
    }
    // The new glyphs of all the texts at once, then each text's.
    const size_t rendered = wantedGlyphs_.empty() ? 0 : atlas_->Prepare(wantedGlyphs_);
    // Then, with what is left of the frame's share, glyphs asked for ahead.
    if (rendered < kPreparedPerFrame && !asked_.empty()) RenderAsked(kPreparedPerFrame - rendered);
    // Asked again instead of remembered from the first pass: if the atlas started afresh in
    // between, texts whose glyphs were in order before have to find them anew.
    for (TextEntry* e : texts_)
        if (e && !GlyphsFound(*e)) FindGlyphs(*e);
}

// Works out the clipping itself, because SetClip has not run for this item yet. It judges by
// position alone, so a fully transparent image inside the view counts as showing.
bool SceneRenderer::MayShow(const DrawItem& item, const Image& img) const {
    Rect screen{0, 0, viewport_.logicalW, viewport_.logicalH};
    SDL_Rect clip = viewport_.ToOutputRect(item.clipped ? screen.Intersect(item.clip) : screen);
    if (clip.w <= 0 || clip.h <= 0) return false;
    const Affine2 m = viewport_.Matrix() * img.WorldMatrix();
    const Rect r = img.LocalRect();
    const Vec2 corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}),
                             m.Apply({r.x, r.YMax()})};
    return !Outside(clip, corners, 4);
}

// Entries are keyed by the node's address. Should a new node turn up at an old address, the
// comparison of all the layout's inputs below finds the difference, or the old layout still fits.
SceneRenderer::TextEntry& SceneRenderer::LaidOut(const Text& t) {
    TextEntry& e = textCache_[&t];
    e.usedInFrame = frames_;
    // Text::Layout depends on the text in its style and colour, the node's size (its wrapping width, and
    // the room a grown body text has) and the body-text scale.
    TextStyle style = t.Style();
    style.color = t.GetColor();
    const Vec2 box = t.Size();
    const TextStyle& old = e.style;
    const bool same = e.laidOut && e.box.x == box.x && e.box.y == box.y &&
                      e.bodyTextScale == BodyTextScale() && old.fontSize == style.fontSize &&
                      old.lineSpacing == style.lineSpacing && old.richText == style.richText &&
                      old.bold == style.bold && old.color == style.color && e.text == t.GetText();
    if (!same) {
        e.text = t.GetText();
        e.style = style;
        e.box = box;
        e.bodyTextScale = BodyTextScale();
        e.layout = t.Layout();
        e.laidOut = true;
        // A reset count that is not reached in practice, so GlyphsFound says no until FindGlyphs
        // has run for the new layout.
        e.glyphResets = ~uint64_t{0};
    }
    return e;
}

// Comparing floats exactly is fine here: FindGlyphs stores the very value it is compared with, so
// an unchanged scale is equal.
bool SceneRenderer::GlyphsFound(const TextEntry& e) const {
    // They are found again when the atlas started afresh or the window's scale changed their pixel size.
    return e.glyphResets == atlas_->Resets() && e.glyphScale == viewport_.scale;
}

void SceneRenderer::WantGlyphs(const TextEntry& e) {
    for (const TextLine& line : e.layout.lines)
        for (const TextRun& run : line.runs) {
            const int px = GlyphPixels(run.fontSize);
            for (char32_t ch : DecodeUtf8(run.text))
                wantedGlyphs_.push_back({ch, px, run.bold});
        }
}

// Flattens lines and runs into single lists, in the order in which DrawText walks them. Runs of
// "Hi" and "you" give five glyphs and run ends of 2 and 5. A glyph that comes back null keeps its
// place, so that glyphs and advances stay in step.
void SceneRenderer::FindGlyphs(TextEntry& e) {
    e.glyphs.clear();
    e.advances.clear();
    e.runEnds.clear();
    TextMetrics& metrics = App::Metrics();
    for (const TextLine& line : e.layout.lines)
        for (const TextRun& run : line.runs) {
            const int px = GlyphPixels(run.fontSize);
            for (char32_t ch : DecodeUtf8(run.text)) {
                e.glyphs.push_back(atlas_->Get(ch, px, run.bold));
                // The advance is taken at the logical font size, not in pixels, so the spacing
                // follows the layout and not the rounding of GlyphPixels.
                e.advances.push_back(metrics.Advance(ch, run.fontSize, run.bold));
            }
            e.runEnds.push_back(e.glyphs.size());
        }
    e.glyphResets = atlas_->Resets();
    e.glyphScale = viewport_.scale;
}

void SceneRenderer::SweepTexts() {
    // Texts not drawn for a while (their nodes may be gone) give their entries back.
    for (auto it = textCache_.begin(); it != textCache_.end();) {
        // The sweep runs before this frame's texts are laid out, so a text drawn in the frame
        // before shows a difference of 1 here.
        if (frames_ - it->second.usedInFrame > 120) {
            it = textCache_.erase(it);
        } else {
            ++it;
        }
    }
}

void SceneRenderer::UploadAhead() {
    for (const auto& picture : PictureStore::Instance().TakePrefetched(kUploadAheadPixels)) {
        // Making a texture copies width x height x 4 bytes, so a picture with fewer is passed
        // over.
        if (picture->rgba.size() < static_cast<size_t>(picture->width) * picture->height * 4) continue;
        // Pictures with a side over the atlas's limit get a texture of their own now, where
        // TextureFor will find it through TextureOf.
        if (picture->width > GlyphAtlas::kMaxPictureSide || picture->height > GlyphAtlas::kMaxPictureSide) {
            TextureOf(picture);
        } else if (atlas_->PageCount() < GlyphAtlas::kMaxPages) {
            // Only while the atlas has room: filling it would start it afresh before the screen shows.
            atlas_->GetPicture(picture->id, picture->width, picture->height, picture->rgba.data());
        }
    }
}

// Without a budget the picture is placed at once; with one, it is placed while the budget lasts.
// Pictures made at run time stay out of the atlas here just as in TextureFor.
void SceneRenderer::PlacePicture(const Sprite& sprite, int* budget) {
    if (sprite.picture || sprite.key.empty() || (budget && *budget <= 0)) return;
    auto picture = PictureOf(sprite);
    if (!picture || picture->rgba.size() < static_cast<size_t>(picture->width) * picture->height * 4) return;
    if (budget) {
        // Tested before the budget is spent. Otherwise hidden pictures already in place would use
        // it up in each frame, and those after them would not get their turn.
        if (atlas_->Holds(picture->id)) return;
        --*budget;
    }
    atlas_->GetPicture(picture->id, picture->width, picture->height, picture->rgba.data());
}

void SceneRenderer::DrawImage(const DrawItem& item, const Affine2& m) {
    const auto& img = static_cast<const Image&>(*item.node);
    Color color = img.GetColor() * img.Tint();
    color.a *= item.alpha;
    // 0.002 x 255 is 0.51, so what is dropped here would have had an alpha byte of 1 at most.
    if (color.a <= 0.002f) return;
    Rect r = img.LocalRect();
    if (r.w <= 0 || r.h <= 0) return;
    // All of it is drawn inside its rectangle: nothing to do when the clipping hides that.
    const Vec2 corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}),
                             m.Apply({r.x, r.YMax()})};
    if (OutsideClip(corners, 4)) return;
    auto picture = PictureOf(img.GetSprite());
    SDL_Texture* texture = TextureFor(img.GetSprite(), picture);
    // Forgetting the picture makes the code below treat the image as a plain coloured rectangle,
    // without aspect, slices or transparent texels.
    if (!texture) {
        picture.reset();
        UsePlain();
    }
    SDL_Color c = ToSdl(color);
    if (picture && img.PreserveAspect()) {
        float aspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
        // A square picture in a box of 200 x 100 has 2 > 1, so it is drawn 100 wide and 50 in from
        // the left; a box narrower than the picture gets its space above and below instead.
        if (r.w / r.h > aspect) {
            float w = r.h * aspect;
            r = {r.x + (r.w - w) * 0.5f, r.y, w, r.h};
        } else {
            float h = r.w / aspect;
            r = {r.x, r.y + (r.h - h) * 0.5f, r.w, h};
        }
    }
    float fill = img.FillAmount();
    // A plain colour samples one white texel whatever the filtering.
    const bool opaque =
        c.a == 255 && img.GetFillMethod() == FillMethod::None && (!picture || Opaque(*picture));
    // Has to follow TextureFor or UsePlain: a change of texture flushes the batch, which would
    // forget the needs set here.
    UseModes(opaque, !picture || OneTexelPerPixel(m, r, picture->width, picture->height),
             std::fabs(m.a * m.d - m.b * m.c) * r.w * r.h);
    switch (img.GetFillMethod()) {
    case FillMethod::None: {
        auto s = img.GetSlice();
        if (picture && (s.left > 0 || s.right > 0 || s.top > 0 || s.bottom > 0)) {
            NineSlice(m, r, img, *picture, c);
        } else {
            Quad(m, r, {0, 0, 1, 1}, c);
        }
        break;
    }
    case FillMethod::Horizontal:
        if (fill <= 0) return;
        // The uvs are cut along with the rectangle, so the picture is uncovered and not squeezed.
        // Reversed, a fill of 0.25 in a width of 200 draws the last 50 units with u from 0.75 to
        // 1.
        if (img.FillReversed()) {
            Quad(m, {r.XMax() - r.w * fill, r.y, r.w * fill, r.h}, {1 - fill, 0, fill, 1}, c);
        } else {
            Quad(m, {r.x, r.y, r.w * fill, r.h}, {0, 0, fill, 1}, c);
        }
        break;
    case FillMethod::Vertical:
        if (fill <= 0) return;
        // Unreversed filling rises from the bottom. As v counts from the top, a fill of 0.25 in a
        // height of 80 draws the lowest 20 units with v from 0.75 to 1.
        if (img.FillReversed()) {
            Quad(m, {r.x, r.YMax() - r.h * fill, r.w, r.h * fill}, {0, 0, 1, fill}, c);
        } else {
            Quad(m, {r.x, r.y, r.w, r.h * fill}, {0, 1 - fill, 1, fill}, c);
        }
        break;
    case FillMethod::Radial360:
        Radial(m, r, fill, img.FillReversed(), c);
        break;
    }
}

// Walks the layout from the top line down, with pen and baseline in local units, and turns glyph
// quads into output pixels one by one. It must go through lines and runs just as FindGlyphs did,
// as the glyph lists hold no positions of their own.
void SceneRenderer::DrawText(const DrawItem& item, const Affine2& m, App& app, const TextEntry& entry) {
    const TextLayoutResult& layout = entry.layout;
    const auto& text = static_cast<const Text&>(*item.node);
    // The caret of the selected input field sits at the end of its text part.
    const auto* field = dynamic_cast<const InputField*>(text.Parent());
    // Twice the time in seconds, cut to a whole number, is even for half a second and odd for the
    // next: shown at 0.3 s, hidden at 0.7 s. An empty field still gets past the test below while
    // its caret shows.
    bool caret = field && text.Name() == "Text" && field->IsFocused() &&
                 static_cast<int>(app.Time().unscaledTime * 2) % 2 == 0;
    if (!font_ || !font_->IsOpen() || (text.GetText().empty() && !caret)) return;
    Rect r = text.LocalRect();
    TextAlign align = text.Align();
    float top = TextTop(r, align, layout.height);
    bool axisAligned = std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f;

    float caretX = 0, caretBaseline = 0, caretSize = text.FontSize();
    size_t k = 0, runIndex = 0; // the character's place in entry.glyphs, the run's in entry.runEnds
    for (const TextLine& line : layout.lines) {
        float baseline = top - BaselineBelowTop(line);
        float x0 = TextLineLeft(r, align, line.width);
        for (const TextRun& run : line.runs) {
            int px = GlyphPixels(run.fontSize);
            // Undoes the rounding and clamping of GlyphPixels: a font size of 20 rendered at 27
            // pixels gives 0.741 units per pixel, so the glyph keeps its logical size.
            float unit = run.fontSize / static_cast<float>(px); // local units per glyph pixel
            float ascent = static_cast<float>(font_->Ascent(px)) * unit;
            Color rc = run.color;
            rc.a *= item.alpha;
            SDL_Color c = ToSdl(rc);
            float pen = x0 + run.x;
            // If the entry had fewer runs than the layout, the run would draw nothing instead of
            // reading past the end.
            const size_t end = runIndex < entry.runEnds.size() ? entry.runEnds[runIndex++] : k;
            for (; k < end && k < entry.glyphs.size(); ++k) {
                if (const auto* g = entry.glyphs[k]; g && c.a > 0) {
                    const float w = static_cast<float>(g->rect.w), h = static_cast<float>(g->rect.h);
                    // The top of the glyph's image lies at the font's ascent above the baseline,
                    // and the quad reaches down from there.
                    Rect q{pen, baseline + ascent - h * unit, w * unit, h * unit};
                    Vec2 p[4] = {m.Apply({q.x, q.y}), m.Apply({q.XMax(), q.y}), m.Apply({q.XMax(), q.YMax()}),
                                 m.Apply({q.x, q.YMax()})};
                    bool oneToOne = false;
                    if (axisAligned) {
                        // Whole pixels for the glyph's corner keep small text sharp; a glyph shown at the
                        // size it was rendered at then shows each of its pixels on one pixel of the window.
                        const float dx = std::round(p[3].x) - p[3].x, dy = std::round(p[3].y) - p[3].y;
                        for (Vec2& v : p)
                            v = {v.x + dx, v.y + dy};
                        // The error in scale is multiplied by the glyph's size, allowing 0.01
                        // pixel over the whole of it. A size of 20 at a scale of 1.5 is rendered
                        // at exactly 30 pixels and passes; at 1.333 it is rendered at 27 instead
                        // of 26.67 and is filtered.
                        oneToOne = m.a > 0 && m.d < 0 && std::fabs(m.a * unit - 1) * w <= 0.01f &&
                                   std::fabs(-m.d * unit - 1) * h <= 0.01f;
                        if (oneToOne) {
                            // The other corners are set from the snapped one in whole pixels,
                            // which removes what rounding errors the matrix left in them.
                            const Vec2 tl = p[3];
                            p[0] = {tl.x, tl.y + h};
                            p[1] = {tl.x + w, tl.y + h};
                            p[2] = {tl.x + w, tl.y};
                        }
                    }
                    if (!OutsideClip(p, 4)) {
                        Use(atlas_->Page(g->page), g->page);
                        UseModes(false, oneToOne, w * h);
                        constexpr float page = GlyphAtlas::kPageSize;
                        const float u0 = static_cast<float>(g->rect.x) / page,
                                    v0 = static_cast<float>(g->rect.y) / page;
                        const float u1 = u0 + w / page, v1 = v0 + h / page;
                        const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
                        EmitQuad(p, uv, c);
                    }
                }
                // The pen also moves past characters that have no glyph or are clipped away, or
                // the rest of the line would slip to the left.
                pen += entry.advances[k];
            }
        }
        caretX = x0 + line.width;
        caretBaseline = baseline;
        caretSize = line.ascent;
        top -= line.height;
    }
    if (caret) {
        Color cc = text.GetColor();
        cc.a *= item.alpha;
        UsePlain();
        // An area of 0 counts as small, so an opaque caret need not start a batch for its own
        // sake.
        UseModes(ToSdl(cc).a == 255, true, 0);
        // For a size of 20 the caret reaches from 2.8 below the baseline to 17.2 above it.
        Quad(m, {caretX + 1, caretBaseline - caretSize * 0.14f, 2.f, caretSize * 1.0f}, {0, 0, 1, 1},
             ToSdl(cc));
    }
}

// All the particles of an emitter share one texture, chosen before the loop: its own picture, or
// the soft dot when it names none or the picture gives no texture.
void SceneRenderer::DrawParticles(const DrawItem& item, const Affine2& m) {
    const auto& emitter = static_cast<const ParticleEmitter&>(*item.node);
    if (emitter.Particles().empty()) return;
    SDL_Texture* texture = nullptr;
    if (!emitter.picture.empty()) {
        Sprite sprite{emitter.picture, nullptr};
        texture = TextureFor(sprite, PictureOf(sprite));
    }
    if (!texture) {
        texture = SoftDot();
        uvMap_ = {0, 0, 1, 1};
        Use(texture);
    }
    // Once is enough for all the particles, since nothing in the loop changes texture or clipping.
    UseModes(false, false, 0);
    Color tint = emitter.GetColor();
    for (const auto& p : emitter.Particles()) {
        // Age over lifetime runs from the start colour to the end colour. A lifetime of zero would
        // divide by zero, so such a particle takes the end colour.
        float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.f, 1.f) : 1.f;
        Color c{emitter.startColor.r + (emitter.endColor.r - emitter.startColor.r) * t,
                emitter.startColor.g + (emitter.endColor.g - emitter.startColor.g) * t,
                emitter.startColor.b + (emitter.endColor.b - emitter.startColor.b) * t,
                emitter.startColor.a + (emitter.endColor.a - emitter.startColor.a) * t};
        c = c * tint;
        c.a *= item.alpha;
        if (c.a <= 0.002f || p.size <= 0) continue;
        float h = p.size * 0.5f;
        Quad(m, {p.position.x - h, p.position.y - h, p.size, p.size}, {0, 0, 1, 1}, ToSdl(c));
    }
}

void SceneRenderer::DrawSkeleton(const DrawItem& item, const Affine2& m) {
    // Each slot's picture on its bone, in slot order (the skeleton's drawing order), tinted by the node's
    // colour and the item's group alpha.
    const auto& skeleton = static_cast<const SkeletonNode&>(*item.node);
    if (!skeleton.Data()) return;
    const auto& slots = skeleton.Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const SlotData& slot = slots[i];
        if (slot.picture.empty()) continue;
        Color color = skeleton.GetColor() * slot.color;
        color.a *= item.alpha;
        if (color.a <= 0.002f) continue;
        Sprite sprite{slot.picture, nullptr};
        // A slot without its texture is left out, where DrawImage would draw a coloured rectangle
        // instead.
        if (!TextureFor(sprite, PictureOf(sprite))) continue;
        // Repeated for each slot, because TextureFor may have switched texture and so flushed the
        // batch, which resets its needs.
        UseModes(false, false, 0);
        // The quad is centred on the slot's own origin; SlotMatrix takes it into the node's space
        // and m from there to the output. The index must be the slot's place in Slots(), so slots
        // passed over still count.
        Quad(m * skeleton.SlotMatrix(i), {-slot.size.x * 0.5f, -slot.size.y * 0.5f, slot.size.x, slot.size.y},
             {0, 0, 1, 1}, ToSdl(color));
    }
}

} // namespace Tallowmere::Platform::Sdl
