// Textures and the texture registry.
#include "TarnTextures.h"

#include "TarnDebug.h"
#include "TarnRenderer.h"
#include "TarnTextureData.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilPerf.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

void (*TarnTexture::global_filter_function)(const char* name, TarnImage* image);
TarnTexture** TarnTextures::m_tex;
TarnTexture* TarnTextures::white_tex;
bool TarnTextures::no_load_textures;
bool TarnTextures::assert_on_load;

static const char* const FROM_DATA = "FROM_DATA";
static const char* const FROM_FRAMEBUFFER = "FROM_FRAMEBUFFER";

TarnTexture::TarnTexture() {
    if (!TarnTextures::no_load_textures)
        render_texture = grTextureAlloc();
}

TarnTexture::~TarnTexture() {
    kill();
}

static void replaceName(char*& name, const char* value) {
    char* copy = strdup(value);
    free(name);
    name = copy;
}

bool TarnTexture::read(const char* file, const TarnTextureLoadOptions* new_options) {
    AutoTimer timer("read");
    if (TarnTextures::assert_on_load)
        printf_wrapped("Run-time load of texture %s\n", file);
    UTIL_CHECK(file);
    UTIL_CHECK(new_options);
    options = *new_options;
    replaceName(m_fn, file);
    debug(2, "Reading texture %s\n", file);
    TarnTextureSet* set = getImageSetFromFile(file, options);
    if (!set) {
        debug(1, "Failed to load texture '%s'\n", file);
        return false;
    }
    upload(set);
    return true;
}

bool TarnTexture::fromData(int w, int h, u8* pixels, const TarnTextureLoadOptions* new_options) {
    AutoTimer timer("fromData");
    UTIL_CHECK(pixels);
    UTIL_CHECK(new_options);
    UTIL_CHECK(new_options->format);
    debug(2, "Reading texture from data [%d,%d]\n", w, h);
    if (pixels != pixel_copy) {
        free(pixel_copy);
        pixel_copy = nullptr;
        // The options held before this call decide whether a copy is kept.
        if (!options.no_copy) {
            size_t bytes = (size_t)w * h * bytesFromFormat(new_options->format);
            pixel_copy = (u8*)malloc(bytes);
            memcpy(pixel_copy, pixels, bytes);
        }
    }
    if (!m_fn || strcmp(m_fn, FROM_DATA) != 0)
        replaceName(m_fn, FROM_DATA);
    options = *new_options;
    TarnImage image = {pixels, {w, h}, bytesFromFormat(options.format), options.format};
    upload(getImageSet(FROM_DATA, &image, options.min_filter == Filter_AutogenMipmap, true));
    return true;
}

bool TarnTexture::fromFrameBuffer(int x, int y, int w, int h) {
    debug(2, "Reading texture from frame buffer at (%d,%d) [%d,%d]\n", x, y, w, h);
    width = w;
    height = h;
    aspect = (double)w / (double)h;
    m_format = TextureFormat_RGB;
    options.clamp_s = true;
    options.clamp_t = true;
    int aw = roundUpToAPowerOf2(w, -1), ah = roundUpToAPowerOf2(h, -1);
    if (aw != alloc_width)
        alloc_width = aw;
    if (ah != alloc_height)
        alloc_height = ah;
    grTextureCopyFromFramebuffer(render_texture, TextureFormat_RGB, x, y, w, h, alloc_width, alloc_height);
    applyFilterOptions();
    flipped = true;
    debug(2, "Read texture from framebuffer OK!\n");
    if (!m_fn || strcasecmp(m_fn, FROM_FRAMEBUFFER) != 0)
        replaceName(m_fn, FROM_FRAMEBUFFER);
    return true;
}

void TarnTexture::upload(TarnTextureSet* set) {
    UTIL_CHECK(owned_render_texture);
    textureMarkersDestroy(markers);
    markers = set->markers;
    set->markers = nullptr;
    flipped = false;
    width = set->base_size[0];
    height = set->base_size[1];
    m_format = set->format;
    if (options.post_load) {
        UTIL_CHECK(m_format == TextureFormat_RGBA);
        options.post_load(callback_user_data, set->data, width, height);
    }
    aspect = (double)width / (double)height;
    if (rdr_caps.supports_np2) {
        alloc_width = width;
        alloc_height = height;
    } else {
        alloc_width = roundUpToAPowerOf2(width, 2048);
        alloc_height = roundUpToAPowerOf2(height, 2048);
    }
    grTextureUpload(render_texture, m_format, width, height, alloc_width, alloc_height, set->data, set->num_levels);
    applyFilterOptions();
    textureSetDestroy(set);
}

void TarnTexture::reload() {
    if (!owned_render_texture)
        return;
    TarnTextures::assert_on_load = false;
    UTIL_CHECK(render_texture);
    if (!m_fn)
        return;
    if (strcasecmp(m_fn, FROM_FRAMEBUFFER) == 0) {
        alloc_width = 0;
        alloc_height = 0;
        return;
    }
    if (strcasecmp(m_fn, FROM_DATA) == 0) {
        if (pixel_copy) {
            TarnTextureLoadOptions own = options;
            fromData(width, height, pixel_copy, &own);
        }
        return;
    }
    UTIL_CHECK(strchr(m_fn, '.'));
    char* name = strdup(m_fn);
    TarnTextureLoadOptions own = options;
    read(name, &own);
    free(name);
}

void TarnTexture::kill() {
    if (m_fn) {
        debug(2, "Deleting texture %s\n", m_fn);
        free(m_fn);
        m_fn = nullptr;
    }
    if (render_texture) {
        if (owned_render_texture)
            grTextureFree(render_texture);
        render_texture = nullptr;
    }
    free(pixel_copy);
    pixel_copy = nullptr;
    if (callback_user_data) {
        u8* no_pixels = nullptr;
        int zero = 0;
        options.post_load(callback_user_data, no_pixels, zero, zero);
    }
    flipped = false;
    textureMarkersDestroy(markers);
}

void TarnTexture::applyFilterOptions() {
    UTIL_CHECK(owned_render_texture);
    grTextureApplyOptions(render_texture, &options);
}

void TarnTexture::setFilterOptions(const TarnTextureLoadOptions* o) {
    options.mag_filter = o->mag_filter;
    options.min_filter = o->min_filter;
    options.clamp_s = o->clamp_s;
    options.clamp_t = o->clamp_t;
    applyFilterOptions();
}

void TarnTexture::setFilterOptions(TarnTextureFilter mag, TarnTextureFilter min, bool clamp_s, bool clamp_t) {
    UTIL_CHECK(mag != Filter_AutogenMipmap);
    TarnTextureLoadOptions o = options;
    o.mag_filter = mag;
    o.min_filter = min;
    o.clamp_s = clamp_s;
    o.clamp_t = clamp_t;
    setFilterOptions(&o);
}

// ---------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------

static int registerTexture(TarnTexture* tex) {
    int index = _arrayAdd(&TarnTextures::m_tex, tex);
    debug(2, "Texture %s loaded into slot %d\n", tex->m_fn ? tex->m_fn : "", index);
    return index;
}

TarnTexture* TarnTextures::loadtex(const char* file, const TarnTextureLoadOptions* options) {
    static TarnTextureLoadOptions defaults;
    if (!options)
        options = &defaults;
    for (int i = 0; i < _arrayGetSize(&m_tex); i++) {
        TarnTexture* tex = m_tex[i];
        UTIL_CHECK(tex->m_fn);
        if (strcmp(tex->m_fn, file) != 0)
            continue;
        debug(2, "Texture %s already loaded in slot %d\n", file, i);
        if (tex->owned_render_texture)
            tex->setFilterOptions(options);
        return tex;
    }
    TarnTexture* tex = new TarnTexture();
    if (no_load_textures)
        return tex;
    if (!tex->read(file, options)) {
        debug(1, "Failed to load texture '%s'\n", file);
        delete tex;
        return nullptr;
    }
    registerTexture(tex);
    return tex;
}

TarnTexture* TarnTextures::newTexFromData(int w, int h, u8* pixels, const TarnTextureLoadOptions* options) {
    static TarnTextureLoadOptions defaults;
    if (!options) {
        defaults.format = TextureFormat_RGBA;
        options = &defaults;
    }
    UTIL_CHECK(options->format);
    TarnTexture* tex = new TarnTexture();
    if (!tex->fromData(w, h, pixels, options)) {
        debug(1, "Failed to create texture from data [%d,%d]\n", w, h);
        delete tex;
        return nullptr;
    }
    registerTexture(tex);
    return tex;
}

TarnTexture* TarnTextures::newTexFromFrameBuffer(int x, int y, int w, int h) {
    TarnTexture* tex = new TarnTexture();
    if (!tex->fromFrameBuffer(x, y, w, h)) {
        debug(1, "Failed to create texture from framebuffer at (%d,%d) [%d,%d]\n", x, y, w, h);
        delete tex;
        return nullptr;
    }
    registerTexture(tex);
    return tex;
}

void TarnTextures::updateTexFromFrameBuffer(TarnTexture*& tex, int x, int y, int w, int h) {
    if (tex) {
        tex->fromFrameBuffer(x, y, w, h);
    } else {
        tex = newTexFromFrameBuffer(x, y, w, h);
    }
}

TarnTexture* TarnTextures::getWhite() {
    if (!white_tex) {
        u8 white[4] = {255, 255, 255, 255};
        white_tex = newTexFromData(1, 1, white, nullptr);
    }
    return white_tex;
}

// Deletes one registered texture; the white texture is made anew when next asked for.
static void destroyTexture(TarnTexture* tex) {
    if (tex == TarnTextures::white_tex)
        TarnTextures::white_tex = nullptr;
    tex->kill();
    delete tex;
}

void TarnTextures::killTex(TarnTexture*& tex) {
    if (!tex)
        return;
    tex->kill();
    _arrayRemove(&m_tex, tex);
    destroyTexture(tex);
    tex = nullptr;
}

void TarnTextures::reloadAllTextures() {
    for (int i = 0; i < _arrayGetSize(&m_tex); i++)
        m_tex[i]->reload();
}

void TarnTextures::reloadSpecificTexture(const char* file) {
    for (int i = 0; i < _arrayGetSize(&m_tex); i++) {
        if (m_tex[i]->m_fn && strcmp(m_tex[i]->m_fn, file) == 0)
            m_tex[i]->reload();
    }
}

void TarnTextures::killAllTextures() {
    while (_arrayGetSize(&m_tex))
        destroyTexture(_arrayPop(&m_tex));
}

TarnTexture** TarnTextures::array(TarnTexture* tex) {
    static TarnTexture** list;
    if (!list)
        _arrayAdd(&list, tex);
    list[0] = tex;
    return list;
}

void TarnTextures::setTexRemap(const char* src, const char* dest) {
    TarnTexture* tex_src = nullptr;
    TarnTexture* tex_dest = nullptr;
    for (int i = _arrayGetSize(&m_tex) - 1; i >= 0; i--) {
        TarnTexture* tex = m_tex[i];
        UTIL_CHECK(tex->m_fn);
        if (strcmp(tex->m_fn, src) == 0)
            tex_src = tex;
        if (strcmp(tex->m_fn, dest) == 0)
            tex_dest = tex;
    }
    UTIL_CHECK(tex_dest);
    UTIL_CHECK(tex_dest->owned_render_texture);
    if (!tex_src) {
        tex_src = new TarnTexture();
        tex_src->kill();
        tex_src->owned_render_texture = false;
        tex_src->m_fn = strdup(src);
        _arrayAdd(&m_tex, tex_src);
    }
    UTIL_CHECK(!tex_src->owned_render_texture);
    tex_src->render_texture = tex_dest->render_texture;
    tex_src->width = tex_dest->width;
    tex_src->height = tex_dest->height;
    tex_src->alloc_width = tex_dest->alloc_width;
    tex_src->alloc_height = tex_dest->alloc_height;
    tex_src->aspect = tex_dest->aspect;
    tex_src->m_format = tex_dest->m_format;
    tex_src->options = tex_dest->options;
    tex_src->flipped = tex_dest->flipped;
}

void TarnTextures::assertOnLoad(bool on) {
    assert_on_load = on;
}

int TarnTextures::calcMipLevels(int w, int h, int* below_texels) {
    int levels = 1, sum = 0;
    while (w > 1 || h > 1) {
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
        sum += w * h;
        levels++;
    }
    if (below_texels)
        *below_texels = sum;
    return levels;
}
