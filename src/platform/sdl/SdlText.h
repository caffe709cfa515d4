#pragma once
// Text of the window backend: the font face (found through fontconfig unless a file is given), glyph
// advances measured from it (the TextMetrics every layout of the window uses), and an atlas of rendered
// glyphs and small pictures in textures.
#include "platform/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tallowmere::Platform::Sdl {

struct FontFile {
    std::string path;
    long index = 0;
    std::string family;
};
// The installed file of a font family through fontconfig; nullopt when no installed face carries it.
std::optional<FontFile> FindFont(const std::string& family = "Noto Sans CJK JP");

class Font {
public:
    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool Open(const std::string& path, long index, std::string& error);
    // Closes the faces (before TTF_Quit).
    void Close();
    bool IsOpen() const { return measure_ != nullptr; }
    // Another face of the same file that only renders (At), for a thread of its own; nullptr when the
    // font is not open or the file cannot be opened again.
    std::unique_ptr<Font> RenderingCopy() const;
    // Advance of a code point in ems of the font size.
    float AdvanceEm(char32_t c, bool bold);
    // The rendering face at a pixel size and style.
    TTF_Font* At(int px, bool bold);
    // Pixels from the top of a rendered glyph bitmap down to the baseline.
    int Ascent(int px);
    bool Provides(char32_t c);

private:
    std::string path_;
    long index_ = 0;
    TTF_Font* measure_ = nullptr;
    TTF_Font* render_ = nullptr;
    int renderPx_ = 0, renderStyle_ = -1;
    std::unordered_map<uint64_t, float> advances_;
    std::unordered_map<int, int> ascents_;
};

// Glyph advances of the real font, for LayoutText.
class FontMetrics : public TextMetrics {
public:
    explicit FontMetrics(Font& font) : font_(font) {}
    float Advance(char32_t c, float fontSize, bool bold) override {
        return font_.AdvanceEm(c, bold) * fontSize;
    }

private:
    Font& font_;
};

// Rendered glyphs and small pictures packed together into a few large textures, so that a screen of
// tiles (card art, badges, their texts) is drawn from one texture in a handful of draw calls instead of
// one call per picture and text: switching textures costs far more than the pixels themselves.
class GlyphAtlas {
public:
    static constexpr int kPageSize = 2048;
    static constexpr int kMaxPixelSize = 256;
    // Pictures larger than this on either side keep a texture of their own.
    static constexpr int kMaxPictureSide = 512;
    static constexpr size_t kMaxPages = 4;

    struct Glyph {
        int page = -1;
        SDL_Rect rect{}; // in the page; the bitmap's top row lies Font::Ascent(px) above the baseline
    };

    GlyphAtlas(SDL_Renderer* renderer, Font* font);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The glyph at a pixel size (1 to kMaxPixelSize); nullptr for blanks and what cannot be drawn.
    const Glyph* Get(char32_t c, int px, bool bold);
    struct GlyphKey {
        char32_t c = 0;
        int px = 0;
        bool bold = false;
    };
    // Renders and places the glyphs of `wanted` that are not in the atlas yet, side by side on a few
    // threads when there are many (the frame that first shows a screen asks for dozens at once, and
    // rendering them is most of that frame's own work); Get finds them then.
    // Returns how many it rendered.
    size_t Prepare(const std::vector<GlyphKey>& wanted);
    // Whether the glyph is in the atlas (or is a blank, which has nothing to render).
    bool HoldsGlyph(const GlyphKey& glyph) const;
    // Glyphs rendered so far.
    uint64_t GlyphsRendered() const { return rendered_; }
    // Threads besides the caller's that Prepare renders on (0: one at a time).
    void SetRenderingThreads(size_t helpers);
    SDL_Texture* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
    // Pages in use (the spare ones not counted).
    size_t PageCount() const { return pages_.size(); }
    // Makes pages before they are needed, up to `pages` with those in use. A page costs as much as a
    // frame to make in software (its memory is cleared), so the window makes its pages when it opens,
    // not in the frame that first needs one.
    void Reserve(size_t pages);
    // Where a picture (RGBA, rows top first) lies in the atlas, placed on first use with its edge pixels
    // repeated around it (so filtering at its border sees its own edge, as with a texture of its own);
    // nullptr when it is too large or cannot be placed. Pictures are known by their unique id.
    const Glyph* GetPicture(uint64_t id, int width, int height, const uint8_t* rgba);
    // Whether the picture was placed already (or tried and could not be).
    bool Holds(uint64_t id) const { return pictures_.count(id) > 0; }
    // A small opaque white square of a page, for plain colour boxes drawn between pictures of that page.
    static SDL_Rect White() { return {1, 1, 2, 2}; }
    // Called before a frame is drawn: starts afresh when the pages have grown past kMaxPages.
    void BeginFrame();
    // How many times the atlas has started afresh (what was placed before is gone).
    uint64_t Resets() const { return resets_; }

    // Forgets every glyph and picture placed; the pages stay, to be used again.
    void Clear();

private:
    static constexpr size_t kRenderTogetherFrom = 12; // glyphs; fewer are rendered one by one
    static uint64_t KeyOf(char32_t c, int px, bool bold);
    // The glyph rendered (RGBA32), or nullptr.
    static SDL_Surface* Render(Font& font, char32_t c, int px, bool bold);
    // Places a rendered glyph under its key and frees the surface (nullptr: nothing to draw).
    const Glyph* Store(uint64_t key, SDL_Surface* rgba);
    bool Place(int w, int h, SDL_Rect& out);
    SDL_Renderer* renderer_;
    Font* font_;
    SDL_Texture* NewPage();
    std::vector<SDL_Texture*> pages_, spare_;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    uint64_t resets_ = 0, rendered_ = 0;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::vector<std::unique_ptr<Font>> helpers_; // one face per rendering thread
    std::unordered_map<uint64_t, Glyph> pictures_;
};

} // namespace Tallowmere::Platform::Sdl
