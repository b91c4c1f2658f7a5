// Textures: TarnTexture, the engine's handle of one GPU texture with the source
// of its pixels (file, caller's pixels or frame buffer) so it can be reloaded,
// and TarnTextures, the registry that loads each file once, hands out the
// shared white texture, reloads and kills. The GPU is reached only through
// the renderer table. Main thread only.
#pragma once

#include "TarnImageHandler.h"
#include "utilTypes.h"

#include <functional>

struct TarnRenderTexture;
struct TarnTextureMarkers;
struct TarnTextureSet;

enum TarnTextureFilter : int {
    Filter_Linear = 0,
    Filter_Nearest = 1,
    Filter_AutogenMipmap = 2,  // minifying only: a mip chain sampled trilinearly
};

// Called on the pixels just before every upload (may replace them or change
// the size), and with null pixels when the texture is killed.
typedef std::function<void(void*& user_data, u8*& pixels, int& w, int& h)> TarnTexturePostLoad;

struct TarnTextureLoadOptions {
    TarnTextureFormat format = TextureFormat_None;  // 0: the image decides
    TarnTexturePostLoad post_load;
    TarnTextureFilter mag_filter = Filter_Linear;
    TarnTextureFilter min_filter = Filter_Linear;
    bool clamp_s = false;
    bool clamp_t = false;
    bool no_copy = true;     // fromData keeps no private copy of the pixels
    bool oversized = false;  // allow images above 1024 x 1024
    bool load_markers = false;
    int tile_width = 0;  // marker tile size; -1 = the whole image
    int tile_height = 0;
};

struct TarnTexture {
    char* m_fn = nullptr;  // file name, "FROM_DATA" or "FROM_FRAMEBUFFER"; null until loaded
    TarnRenderTexture* render_texture = nullptr;
    bool owned_render_texture = true;
    int width = 0, height = 0;
    int alloc_width = 0, alloc_height = 0;
    double aspect = 1.0;
    TarnTextureFormat m_format = TextureFormat_None;
    void* callback_user_data = nullptr;
    TarnTextureLoadOptions options;
    TarnTextureMarkers* markers = nullptr;
    bool flipped = false;  // rows bottom-up (frame-buffer copy)
    u8* pixel_copy = nullptr;

    // Pixel hook consulted by the image-set builder; nothing sets it.
    static void (*global_filter_function)(const char* name, TarnImage* image);

    // Allocates the render texture unless TarnTextures::no_load_textures is set.
    TarnTexture();
    virtual ~TarnTexture();
    TarnTexture(const TarnTexture&) = delete;
    TarnTexture& operator=(const TarnTexture&) = delete;

    // Loads from an image file with options (neither null: checks). False
    // (old GPU contents kept) when the image cannot be read.
    bool read(const char* file, const TarnTextureLoadOptions* options);
    // Loads w x h pixels in options->format (non-zero, check); the pixels are
    // copied, so the caller keeps its buffer. Always true.
    bool fromData(int w, int h, u8* pixels, const TarnTextureLoadOptions* options);
    // Copies the w x h frame-buffer rectangle with top-left (x, y) as RGB into
    // a power-of-two allocation; rows end up bottom-up (flipped). Always true.
    bool fromFrameBuffer(int x, int y, int w, int h);
    // Hands a prepared set to the GPU and frees it (set is consumed).
    void upload(TarnTextureSet* set);
    // Loads again from the same source; nothing for an alias.
    void reload();
    // Releases everything but the object.
    void kill();
    // Sends the filter and wrap options to the render texture (owned: check).
    void applyFilterOptions();
    // Takes the filters and clamp flags of o and applies them.
    void setFilterOptions(const TarnTextureLoadOptions* o);
    // As above with the four values; mag must not be Filter_AutogenMipmap (check).
    void setFilterOptions(TarnTextureFilter mag, TarnTextureFilter min, bool clamp_s, bool clamp_t);
};

struct TarnTextures {
    static TarnTexture** m_tex;     // growable array of every registered texture
    static TarnTexture* white_tex;  // the 1 x 1 white texture once made
    static bool no_load_textures;
    static bool assert_on_load;

    // The registered texture of file (case-sensitive name), loading it on
    // first use; a repeated load applies only the new filters and clamp flags.
    // Null options mean the defaults. Null when the file cannot be read.
    static TarnTexture* loadtex(const char* file, const TarnTextureLoadOptions* options);
    // A new registered texture from w x h pixels (null options: RGBA defaults).
    static TarnTexture* newTexFromData(int w, int h, u8* pixels, const TarnTextureLoadOptions* options);
    // A new registered texture holding a frame-buffer rectangle.
    static TarnTexture* newTexFromFrameBuffer(int x, int y, int w, int h);
    // Refills tex from the frame buffer, creating it when null.
    static void updateTexFromFrameBuffer(TarnTexture*& tex, int x, int y, int w, int h);
    // The shared 1 x 1 white texture, made on first use (again after it was killed).
    static TarnTexture* getWhite();
    // Kills, unregisters and deletes tex and nulls the caller's pointer; nothing for null.
    static void killTex(TarnTexture*& tex);
    // reload() of every registered texture in index order.
    static void reloadAllTextures();
    // reload() of every registered texture named file (case-sensitive).
    static void reloadSpecificTexture(const char* file);
    // Kills and deletes every registered texture.
    static void killAllTextures();
    // A one-element texture list holding tex; overwritten by the next call.
    static TarnTexture** array(TarnTexture* tex);
    // Makes the texture named src an alias drawing the pixels of the texture
    // named dest (which must exist and own its render texture: checks).
    static void setTexRemap(const char* src, const char* dest);
    static void assertOnLoad(bool on);
    // Mip levels of w x h down to 1 x 1 (base included); *below_texels (when
    // given) = texels of all levels below the base.
    static int calcMipLevels(int w, int h, int* below_texels);
};
