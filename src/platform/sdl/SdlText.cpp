/*
 * Finds a font file by family, measures and renders its characters with SDL_ttf, and packs the
 * rendered glyphs and small pictures into shared textures. A font keeps two faces, one at a fixed
 * size for advances and one whose size and style change with each request. A glyph goes from
 * Render through Store to Place, which picks its spot on the newest page, and failures are
 * remembered as entries with page -1. Prepare spreads only the rendering over threads; placing and
 * texture updates stay on the calling thread. Glyph pointers handed out hold until Clear.
 */
#include "platform/sdl/SdlText.h"

#include "net/Log.h"

#include <algorithm>
#include <atomic>
#include <fontconfig/fontconfig.h>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace Tallowmere::Platform::Sdl {

namespace {
// Advances come back as whole pixels, so measuring at this size gives steps of 1/128 em: an
// advance of 64 becomes 0.5.
constexpr int kMeasurePx = 128;

// Control characters, the ideographic space and zero-width characters have no ink, so they never
// get an atlas entry. Other spaces, such as U+00A0, take the ordinary path.
bool IsBlank(char32_t c) {
    return c <= U' ' || c == 0x3000 || c == 0x7F || (c >= 0x200B && c <= 0x200D) || c == 0xFEFF;
}
} // namespace

std::optional<FontFile> FindFont(const std::string& family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<FontFile> found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern) {
        // Both substitutions have to run before FcFontMatch, which expects a pattern completed by
        // the configuration and the defaults.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            int index = 0;
            bool familyMatches = false;
            FcChar8* name = nullptr;
            // A face can carry several family names, for instance one per language, so each is
            // compared, exactly and with case.
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
                if (family == reinterpret_cast<const char*>(name)) familyMatches = true;
            // fontconfig answers with some face whatever is asked; only the family itself will do.
            if (familyMatches && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                // The file name belongs to the match, so it is copied into the result before the
                // pattern is destroyed.
                found = FontFile{reinterpret_cast<const char*>(file), index, family};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

Font::~Font() {
    Close();
}

// May be called repeatedly, as the destructor does after an explicit call: the pointers are
// nulled. The caches go too, since they describe the closed face.
void Font::Close() {
    if (measure_) TTF_CloseFont(measure_);
    if (render_) TTF_CloseFont(render_);
    measure_ = render_ = nullptr;
    advances_.clear();
    ascents_.clear();
    renderPx_ = 0;
    renderStyle_ = -1;
}

// The copy has no measuring face, so IsOpen is false for it and AdvanceEm gives 0; only the
// rendering side works.
std::unique_ptr<Font> Font::RenderingCopy() const {
    if (!render_) return nullptr;
    auto copy = std::make_unique<Font>();
    copy->render_ = TTF_OpenFontIndex(path_.c_str(), 24, index_);
    if (!copy->render_) return nullptr;
    copy->renderPx_ = 24;
    return copy;
}

// Leaves both faces open or neither. The error text is taken before the measuring face is closed.
bool Font::Open(const std::string& path, long index, std::string& error) {
    path_ = path;
    index_ = index;
    measure_ = TTF_OpenFontIndex(path.c_str(), kMeasurePx, index);
    render_ = measure_ ? TTF_OpenFontIndex(path.c_str(), 24, index) : nullptr;
    if (!measure_ || !render_) {
        error = std::string("cannot open the font ") + path + ": " + TTF_GetError();
        if (measure_) TTF_CloseFont(measure_);
        measure_ = nullptr;
        return false;
    }
    renderPx_ = 24;
    return true;
}

// The key holds the style in its lowest bit: a bold 'A' (65) is 131. A character without metrics
// is cached as 0 as well, so it is looked up once.
float Font::AdvanceEm(char32_t c, bool bold) {
    if (!measure_ || c < U' ') return 0;
    uint64_t key = (static_cast<uint64_t>(c) << 1) | (bold ? 1 : 0);
    if (auto it = advances_.find(key); it != advances_.end()) return it->second;
    TTF_SetFontStyle(measure_, bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    float em = 0;
    if (TTF_GlyphMetrics32(measure_, c, &minx, &maxx, &miny, &maxy, &advance) == 0)
        em = static_cast<float>(advance) / kMeasurePx;
    advances_[key] = em;
    return em;
}

bool Font::Provides(char32_t c) {
    return measure_ && TTF_GlyphIsProvided32(measure_, c) != 0;
}

// The face returned is shared, and the next call may change its size and style, so use it before
// asking again. Unchanged settings are skipped because setting them can throw away the glyphs
// SDL_ttf has cached.
TTF_Font* Font::At(int px, bool bold) {
    if (!render_) return nullptr;
    if (px != renderPx_) {
        TTF_SetFontSize(render_, px);
        renderPx_ = px;
    }
    int style = bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL;
    if (style != renderStyle_) {
        TTF_SetFontStyle(render_, style);
        renderStyle_ = style;
    }
    return render_;
}

// Measured in the normal style and used for bold too. Without a face the pixel size itself stands
// in.
int Font::Ascent(int px) {
    if (auto it = ascents_.find(px); it != ascents_.end()) return it->second;
    TTF_Font* f = At(px, false);
    int ascent = f ? TTF_FontAscent(f) : px;
    ascents_[px] = ascent;
    return ascent;
}

GlyphAtlas::GlyphAtlas(SDL_Renderer* renderer, Font* font) : renderer_(renderer), font_(font) {}

GlyphAtlas::~GlyphAtlas() {
    // Clear moves the pages in use to the spare list, so the loop below destroys them all.
    Clear();
    for (auto* page : spare_)
        SDL_DestroyTexture(page);
}

void GlyphAtlas::Clear() {
    // With no page in use no glyph was placed, so nobody holds a pointer that this invalidates and
    // the count can stay.
    if (!pages_.empty()) ++resets_;
    spare_.insert(spare_.end(), pages_.begin(), pages_.end());
    pages_.clear();
    glyphs_.clear();
    pictures_.clear();
    shelfX_ = shelfY_ = shelfH_ = 0;
}

SDL_Texture* GlyphAtlas::NewPage() {
    SDL_Texture* page =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kPageSize, kPageSize);
    if (!page) {
        Log::Errorf("cannot make a glyph texture: {}", SDL_GetError());
        return nullptr;
    }
    // Only what is placed is ever sampled: every glyph and picture brings its own border, so the page
    // is not cleared (that would be a large upload). The white square of White() sits in the corner, for
    // plain colour boxes; a page used again keeps it.
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    SDL_Rect corner{0, 0, 4, 4};
    SDL_UpdateTexture(page, &corner, white.data(), 4 * 4);
    SDL_SetTextureBlendMode(page, SDL_BLENDMODE_BLEND);
    return page;
}

// Spare pages count towards the total, and the first failure ends the attempt instead of looping
// forever.
void GlyphAtlas::Reserve(size_t pages) {
    while (pages_.size() + spare_.size() < pages)
        if (SDL_Texture* page = NewPage()) {
            spare_.push_back(page);
        } else {
            return;
        }
}

// Checked only here, so a fifth page may be added and used during a frame without glyphs already
// found for it vanishing.
void GlyphAtlas::BeginFrame() {
    if (pages_.size() > kMaxPages) Clear();
}

// Fills a page in rows, each as high as its tallest box, with one pixel between boxes. On a new
// page a 20 x 30 box lands at (5, 0); the next starts at x = 26, and the next row at y = 31 if
// nothing taller joins. Earlier pages are not revisited.
bool GlyphAtlas::Place(int w, int h, SDL_Rect& out) {
    if (w + 1 > kPageSize || h + 1 > kPageSize) return false;
    if (pages_.empty() || shelfX_ + w + 1 > kPageSize) {
        shelfX_ = 0;
        shelfY_ += shelfH_;
        shelfH_ = 0;
    }
    if (pages_.empty() || shelfY_ + h + 1 > kPageSize) {
        SDL_Texture* page = nullptr;
        if (!spare_.empty()) {
            page = spare_.back();
            spare_.pop_back();
        } else if (!(page = NewPage())) {
            return false;
        }
        pages_.push_back(page);
        // Starts beside the 4 x 4 white corner, and the row height of 5 keeps the next row below
        // it even when the first boxes are lower.
        shelfX_ = 5, shelfY_ = 0, shelfH_ = 5;
    }
    out = {shelfX_, shelfY_, w, h};
    shelfX_ += w + 1;
    shelfH_ = std::max(shelfH_, h + 1);
    return true;
}

// Code points fit in 21 bits and the clamped size in the 9 above, so the parts cannot overlap: 'A'
// at 24 px is 65 + 24 * 2^21 = 50331713.
uint64_t GlyphAtlas::KeyOf(char32_t c, int px, bool bold) {
    return static_cast<uint64_t>(c) | (static_cast<uint64_t>(px) << 21) | (static_cast<uint64_t>(bold) << 40);
}

// Rendered white so that the vertex colour can tint it, and converted to the byte order of the
// pages. The caller owns the surface. It touches no atlas state, which lets helper threads run it.
SDL_Surface* GlyphAtlas::Render(Font& font, char32_t c, int px, bool bold) {
    TTF_Font* face = font.At(px, bold);
    SDL_Surface* rendered =
        face ? TTF_RenderGlyph32_Blended(face, c, SDL_Color{255, 255, 255, 255}) : nullptr;
    if (!rendered) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    return rgba;
}

const GlyphAtlas::Glyph* GlyphAtlas::Get(char32_t c, int px, bool bold) {
    if (IsBlank(c)) return nullptr;
    px = std::clamp(px, 1, kMaxPixelSize);
    const uint64_t key = KeyOf(c, px, bold);
    // Page -1 marks a glyph that failed before; it is not tried again until Clear.
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second.page < 0 ? nullptr : &it->second;
    return Store(key, font_ ? Render(*font_, c, px, bold) : nullptr);
}

void GlyphAtlas::SetRenderingThreads(size_t helpers) {
    helpers_.resize(std::min(helpers, helpers_.size()));
    while (font_ && helpers_.size() < helpers) {
        // Stops at the first copy that cannot be made, so there may be fewer helpers than asked
        // for.
        auto copy = font_->RenderingCopy();
        if (!copy) break;
        helpers_.push_back(std::move(copy));
    }
}

bool GlyphAtlas::HoldsGlyph(const GlyphKey& g) const {
    return IsBlank(g.c) || glyphs_.count(KeyOf(g.c, std::clamp(g.px, 1, kMaxPixelSize), g.bold)) > 0;
}

size_t GlyphAtlas::Prepare(const std::vector<GlyphKey>& wanted) {
    std::vector<GlyphKey> todo;
    std::vector<uint64_t> keys;
    std::unordered_set<uint64_t> asked;
    for (GlyphKey g : wanted) {
        if (IsBlank(g.c)) continue;
        g.px = std::clamp(g.px, 1, kMaxPixelSize);
        const uint64_t key = KeyOf(g.c, g.px, g.bold);
        // Drops repeats within the request too, so that no glyph is rendered and stored twice.
        if (glyphs_.count(key) || !asked.insert(key).second) continue;
        todo.push_back(g);
        keys.push_back(key);
    }
    if (todo.size() < kRenderTogetherFrom || helpers_.empty()) {
        for (const GlyphKey& g : todo)
            Get(g.c, g.px, g.bold);
        return todo.size();
    }
    std::vector<SDL_Surface*> rendered(todo.size(), nullptr);
    // Each index is handed out once, so the threads write to different elements of the result and
    // need no lock.
    std::atomic<size_t> next{0};
    auto work = [&](Font& font) {
        for (size_t i = next++; i < todo.size(); i = next++)
            rendered[i] = Render(font, todo[i].c, todo[i].px, todo[i].bold);
    };
    // Each thread renders with a face of its own (a face is not to be shared between threads).
    std::vector<std::thread> threads;
    // Another helper joins for every six glyphs more: the first at 12, the second at 18, the third
    // at 24.
    for (size_t h = 0; h < helpers_.size() && (h + 2) * kRenderTogetherFrom / 2 <= todo.size(); ++h) {
        try {
            threads.emplace_back(work, std::ref(*helpers_[h]));
        } catch (const std::system_error&) {
            break; // the threads started (or this one alone) do the rest
        }
    }
    work(*font_);
    for (auto& t : threads)
        t.join();
    // Placed in the order asked, whoever rendered them.
    for (size_t i = 0; i < todo.size(); ++i)
        Store(keys[i], rendered[i]);
    return todo.size();
}

const GlyphAtlas::Glyph* GlyphAtlas::Store(uint64_t key, SDL_Surface* rgba) {
    ++rendered_;
    // The entry is made before the surface is checked, so a failed rendering is remembered too.
    Glyph& glyph = glyphs_[key];
    if (!rgba) return nullptr;
    // The glyph with a ring of transparent pixels, so that filtering at its edge sees nothing of its
    // neighbours (the pages are not cleared as a whole).
    const int w = rgba->w + 2, h = rgba->h + 2;
    SDL_Rect box;
    if (Place(w, h, box)) {
        std::vector<uint8_t> ringed(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        // Rows are copied singly because the surface's pitch may exceed its width. For a 3 x 2
        // glyph the ringed width is 5, so its first row begins at pixel 6.
        for (int y = 0; y < rgba->h; ++y)
            std::copy_n(static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch,
                        static_cast<size_t>(rgba->w) * 4,
                        ringed.data() + (static_cast<size_t>(y + 1) * static_cast<size_t>(w) + 1) * 4);
        SDL_UpdateTexture(pages_.back(), &box, ringed.data(), w * 4);
        glyph.page = static_cast<int>(pages_.size()) - 1;
        glyph.rect = {box.x + 1, box.y + 1, rgba->w, rgba->h};
    }
    SDL_FreeSurface(rgba);
    return glyph.page < 0 ? nullptr : &glyph;
}

const GlyphAtlas::Glyph* GlyphAtlas::GetPicture(uint64_t id, int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || !rgba)
        return nullptr;
    // A known id returns its place without looking at the pixels, so changed pixels need a new id
    // or a Clear.
    if (auto it = pictures_.find(id); it != pictures_.end())
        return it->second.page < 0 ? nullptr : &it->second;
    Glyph& placed = pictures_[id];
    // One pixel of border on each side, copied from the picture's edge.
    const int w = width + 2, h = height + 2;
    SDL_Rect box;
    if (!Place(w, h, box)) return nullptr;
    std::vector<uint8_t> padded(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        // Repeats the first and last rows: a height of 3 gives source rows 0, 0, 1, 2, 2.
        const int sy = std::clamp(y - 1, 0, height - 1);
        const uint8_t* src = rgba + static_cast<size_t>(sy) * static_cast<size_t>(width) * 4;
        uint8_t* dst = padded.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        std::copy_n(src, 4, dst);
        std::copy_n(src, static_cast<size_t>(width) * 4, dst + 4);
        std::copy_n(src + static_cast<size_t>(width - 1) * 4, 4, dst + static_cast<size_t>(w - 1) * 4);
    }
    SDL_UpdateTexture(pages_.back(), &box, padded.data(), w * 4);
    placed.page = static_cast<int>(pages_.size()) - 1;
    // Leaves the border out, so texture coordinates cover just the picture.
    placed.rect = {box.x + 1, box.y + 1, width, height};
    return &placed;
}

} // namespace Tallowmere::Platform::Sdl
