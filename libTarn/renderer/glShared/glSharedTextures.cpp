// GL textures shared by both back ends: names, options, uploads with padding
// and mip levels, frame-buffer copies and binding through the state shadow.
#include "glShared.h"

#include "TarnTextures.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilHashTable.h"
#include "utilHashTable2.h"
#include "utilPerf.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>

struct TarnRenderTexture {
    u32 name;  // never 0
    int alloc_width;
    int alloc_height;
    bool has_mips;
    TarnTextureFormat format;
};

// Every GL texture name a live render texture owns.
static HashTable2<int, bool>* live_names;

// Fresh names equal to a live one can only come from a broken driver; a few
// tries tell that apart from bad luck.
#define GL_NAME_TRIES 16

TarnRenderTexture* glSharedTextureAlloc() {
    TarnRenderTexture* texture = (TarnRenderTexture*)calloc(1, sizeof(TarnRenderTexture));
    if (!live_names)
        live_names = new HashTable2<int, bool>(1024, hashInt, cmpInt);
    GLuint name = 0;
    int tries = 0;
    do {
        UTIL_CHECK(tries++ < GL_NAME_TRIES);
        glGenTextures(1, &name);
    } while (name == 0 || live_names->find((int)name, nullptr));
    live_names->add((int)name, true);
    texture->name = name;
    return texture;
}

void glSharedTextureFree(TarnRenderTexture* texture) {
    if (!texture)
        return;
    GLuint name = texture->name;
    glDeleteTextures(1, &name);
    // GL unbinds a deleted texture; the shadow must not keep its name.
    for (u32& bound : gl_state.bound_textures) {
        if (bound == name)
            bound = (u32)-1;
    }
    if (live_names)
        live_names->remove((int)name);
    free(texture);
}

u32 glSharedTextureName(const TarnRenderTexture* texture) {
    return texture ? texture->name : 0;
}

void glSharedTextureSet(TarnRenderTexture* texture, int unit) {
    AutoTimer timer("glSharedTextureSet");
    UTIL_CHECK(unit == 0 || rdr_caps.supports_multitexture);
    glSharedSetTex(unit, texture ? texture->name : 0);
}

// Texture units GL offers to this code (fixed-function and shader units alike).
static int glTextureUnits() {
    static int units;
    if (!units) {
        GLint fixed = 0, image = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixed);
        glGetError();
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &image);
        glGetError();
        units = std::max(1, (int)std::max(fixed, image));
    }
    return units;
}

void glSharedTextureSetList(TarnTexture** list) {
    int count = _arrayGetSize(&list);
    if (!count)
        return;
    if (!rdr_caps.supports_multitexture) {
        glSharedTextureSet(list[0]->render_texture, 0);
        return;
    }
    UTIL_CHECK(count <= GL_SHARED_TEXTURE_UNITS && count <= glTextureUnits());
    for (int i = 0; i < count; i++)
        glSharedTextureSet(list[i]->render_texture, i);
}

void glSharedTextureApplyOptions(TarnRenderTexture* texture, TarnTextureLoadOptions* options) {
    glSharedTextureSet(texture, 0);
    GLint min_filter = options->min_filter == Filter_AutogenMipmap
                           ? (texture->has_mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                       : options->min_filter == Filter_Linear ? GL_LINEAR
                                                              : GL_NEAREST;
    GLint mag_filter = options->mag_filter == Filter_Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, options->clamp_s ? gl_shared_state.clamp_mode : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, options->clamp_t ? gl_shared_state.clamp_mode : GL_REPEAT);
}

static GLenum glFormatOf(TarnTextureFormat format) {
    if (format != TextureFormat_OneChannel)
        return (GLenum)format;
    return rdr_caps.one_channel_as_alpha ? GL_ALPHA : GL_RED;
}

// Level of an alloc_w x alloc_h allocation holding a w x h image at its top left.
static void uploadLevel(int level, GLenum gl_format, int w, int h, int alloc_w, int alloc_h, const u8* pixels) {
    if (w == alloc_w && h == alloc_h) {
        glTexImage2D(GL_TEXTURE_2D, level, gl_format, w, h, 0, gl_format, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, level, gl_format, alloc_w, alloc_h, 0, gl_format, GL_UNSIGNED_BYTE, nullptr);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl_format, GL_UNSIGNED_BYTE, pixels);
    }
}

void glSharedTextureUpload(TarnRenderTexture* texture, TarnTextureFormat format, int w, int h, int alloc_w, int alloc_h,
                           u8* pixels, int mip_levels) {
    GLenum gl_format = glFormatOf(format);
    int bpp = bytesFromFormat(format);
    glSharedTextureSet(texture, 0);
    texture->format = format;
    texture->alloc_width = alloc_w;
    texture->alloc_height = alloc_h;
    texture->has_mips = mip_levels > 1;
    const u8* level_pixels = pixels;
    const u8* last_level = pixels;
    for (int level = 0; level < mip_levels; level++) {
        uploadLevel(level, gl_format, w, h, alloc_w, alloc_h, level_pixels);
        last_level = level_pixels;
        level_pixels += (size_t)w * h * bpp;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        alloc_w = std::max(alloc_w / 2, 1);
        alloc_h = std::max(alloc_h / 2, 1);
    }
    int alloc_levels = TarnTextures::calcMipLevels(texture->alloc_width, texture->alloc_height, nullptr);
    if (!texture->has_mips || mip_levels == alloc_levels)
        return;
    // A padded allocation has more levels than the image: the levels below
    // the image's 1 x 1 repeat its last texel.
    UTIL_CHECK(!rdr_caps.supports_np2);
    UTIL_CHECK(w == 1 && h == 1);
    for (int level = mip_levels; level < alloc_levels; level++) {
        uploadLevel(level, gl_format, 1, 1, alloc_w, alloc_h, last_level);
        alloc_w = std::max(alloc_w / 2, 1);
        alloc_h = std::max(alloc_h / 2, 1);
    }
}

void glSharedTextureCopyFromFramebuffer(TarnRenderTexture* texture, TarnTextureFormat format, int x, int y, int w,
                                        int h, int alloc_w, int alloc_h) {
    glSharedTextureSet(texture, 0);
    int max_size = rdr_caps.max_texture_size > 0 ? rdr_caps.max_texture_size : alloc_w;
    alloc_w = std::min(alloc_w, max_size);
    alloc_h = std::min(alloc_h, max_size);
    if (alloc_w != texture->alloc_width || alloc_h != texture->alloc_height) {
        GLenum gl_format = glFormatOf(format);
        glTexImage2D(GL_TEXTURE_2D, 0, gl_format, alloc_w, alloc_h, 0, gl_format, GL_UNSIGNED_BYTE, nullptr);
        texture->format = format;
        texture->alloc_width = alloc_w;
        texture->alloc_height = alloc_h;
    }
    w = std::min(w, alloc_w);
    h = std::min(h, alloc_h);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, gl_shared_state.window_height - y - h, w, h);
}
