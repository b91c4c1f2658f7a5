// Images: PNG decoding and encoding with libpng, JPEG encoding with libjpeg,
// format conversion and small pixel helpers.
//
// libpng and libjpeg report errors by long jump. Every function that calls
// setjmp keeps its working state in a heap record whose pointer is set before
// the setjmp and never changed after it, and holds no C++ object with a
// destructor, so a jump neither leaks nor reads a stale register copy.
#include "TarnImageHandler.h"

#include "utilAssert.h"
#include "utilBitStream.h"
#include "utilFile.h"
#include "utilFileWrap.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// jpeglib.h needs stdio's FILE declared first, and jerror.h needs jpeglib.h.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

static const u8 k_png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

TarnImage* tarnImageCreate(int w, int h, TarnTextureFormat format) {
    int bpp = bytesFromFormat(format);
    TarnImage* image = (TarnImage*)calloc(1, sizeof(TarnImage));
    image->data = (u8*)malloc((size_t)w * (size_t)h * (size_t)bpp);
    image->size[0] = w;
    image->size[1] = h;
    image->bytesPerPixel = bpp;
    image->format = format;
    return image;
}

void tarnImageFree(TarnImage*& image) {
    if (!image)
        return;
    free(image->data);
    free(image);
    image = nullptr;
}

static size_t imageBytes(const TarnImage* image) {
    return (size_t)image->size[0] * (size_t)image->size[1] * (size_t)image->bytesPerPixel;
}

TarnImage* tarnImageDup(const TarnImage* image) {
    if (!image)
        return nullptr;
    TarnImage* copy = (TarnImage*)calloc(1, sizeof(TarnImage));
    *copy = *image;
    size_t bytes = imageBytes(image);
    copy->data = (u8*)malloc(bytes ? bytes : 1);
    if (bytes)
        memcpy(copy->data, image->data, bytes);
    return copy;
}

int bytesFromFormat(TarnTextureFormat format) {
    switch (format) {
    case TextureFormat_RGB: return 3;
    case TextureFormat_RGBA: return 4;
    case TextureFormat_OneChannel: return 1;
    default: break;
    }
    UTIL_CHECK(0);
    return 0;
}

int roundUpToAPowerOf2(int n, int max) {
    if (n <= 0) {
        printf_wrapped("error: invalid image width or height found (0)\n");
        return 0;
    }
    long long p = 1;
    while (p < n)
        p <<= 1;
    if (max != -1 && p > max)
        return max;
    return (int)p;
}

void flipImage(TarnImage* image) {
    if (!image || !image->data)
        return;
    size_t row = (size_t)image->size[0] * (size_t)bytesFromFormat(image->format);
    u8* tmp = (u8*)malloc(row ? row : 1);
    for (int i = 0; i < image->size[1] / 2; i++) {
        u8* a = image->data + (size_t)i * row;
        u8* b = image->data + (size_t)(image->size[1] - 1 - i) * row;
        memcpy(tmp, a, row);
        memcpy(a, b, row);
        memcpy(b, tmp, row);
    }
    free(tmp);
}

// True for an image the writers accept: pixels present, a positive size and
// bytes per pixel matching a known format.
static bool isWritableImage(const TarnImage* image) {
    if (!image || !image->data || image->size[0] <= 0 || image->size[1] <= 0)
        return false;
    switch (image->format) {
    case TextureFormat_OneChannel: return image->bytesPerPixel == 1;
    case TextureFormat_RGB: return image->bytesPerPixel == 3;
    case TextureFormat_RGBA: return image->bytesPerPixel == 4;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// PNG decoding
// ---------------------------------------------------------------------------

// Memory input: a cursor and the bytes left.
struct PngMemSource {
    const u8* cursor;
    size_t left;
};

struct PngDecode {
    png_structp png;
    png_infop info;
    TarnImage* image;
    png_bytep* rows;
};

static void pngReadFromFileWrap(png_structp png, png_bytep out, png_size_t count) {
    FileWrap* fw = (FileWrap*)png_get_io_ptr(png);
    if (count > UINT_MAX || fileWrapRead(fw, out, (unsigned)count) != count)
        png_error(png, "EOF");
}

static void pngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    PngMemSource* src = (PngMemSource*)png_get_io_ptr(png);
    if (count > src->left)
        png_error(png, "EOF");
    memcpy(out, src->cursor, count);
    src->cursor += count;
    src->left -= count;
}

// libpng hands warnings over without its "libpng warning: " prefix. Only the
// known-bad sRGB profile warning is worth showing (the image still loads).
static void pngWarning(png_structp, png_const_charp message) {
    if (message && strcmp(message, "iCCP: known incorrect sRGB profile") == 0) {
        printf_wrapped("libpng warning: %s\n", message);
    }
}

// Largest ancillary chunk read (an ICC profile or a suggested palette fits
// easily) and the most text or palette chunks kept.
static const png_alloc_size_t TARN_PNG_MAX_CHUNK = 8u << 20;
static const png_uint_32 TARN_PNG_MAX_CHUNK_COUNT = 256;
// Ancillary chunks that nothing here reads (names of four letters and a 0).
static const png_byte TARN_PNG_UNUSED_CHUNKS[] =
    "sPLT\0tEXt\0zTXt\0iTXt\0eXIf\0hIST\0pCAL\0sCAL\0tIME\0pHYs\0oFFs\0sBIT";

// Reads header and pixels into st->image; leaves by png_error on any failure.
static void pngDecodeBody(PngDecode* st, png_rw_ptr read_fn, void* io) {
    png_structp png = st->png;
    png_infop info = st->info;
    png_set_read_fn(png, io, read_fn);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, TARN_IMAGE_MAX_SIDE, TARN_IMAGE_MAX_SIDE);
    // Ancillary chunks are read whole: a chunk header may claim any length up
    // to 2 GB, which libpng would allocate and clear before finding the data
    // missing. Pixel data is streamed and not affected by these limits; the
    // chunks no decode uses are skipped unread.
    png_set_chunk_malloc_max(png, TARN_PNG_MAX_CHUNK);
    png_set_chunk_cache_max(png, TARN_PNG_MAX_CHUNK_COUNT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, TARN_PNG_UNUSED_CHUNKS,
                                (int)(sizeof(TARN_PNG_UNUSED_CHUNKS) / 5));
    png_read_info(png, info);

    png_uint_32 width, height;
    int depth, color_type;
    png_get_IHDR(png, info, &width, &height, &depth, &color_type, nullptr, nullptr, nullptr);
    if (color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &depth, &color_type, nullptr, nullptr, nullptr);

    TarnTextureFormat format;
    int bpp;
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        format = TextureFormat_OneChannel;
        bpp = 1;
        break;
    case PNG_COLOR_TYPE_RGB:
        format = TextureFormat_RGB;
        bpp = 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = TextureFormat_RGBA;
        bpp = 4;
        break;
    default: png_error(png, "Invalid PNG data type"); return;
    }
    size_t rowbytes = png_get_rowbytes(png, info);
    size_t stored = (size_t)width * (size_t)bpp;
    size_t expected = color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? stored * 2 : stored;
    if (depth != 8 || width == 0 || height == 0 || rowbytes != expected)
        png_error(png, "Unexpected PNG layout");

    st->image = (TarnImage*)calloc(1, sizeof(TarnImage));
    st->image->size[0] = (int)width;
    st->image->size[1] = (int)height;
    st->image->bytesPerPixel = bpp;
    st->image->format = format;
    st->image->data = (u8*)malloc(rowbytes * height);
    st->rows = (png_bytep*)malloc(sizeof(png_bytep) * height);
    if (!st->image->data || !st->rows)
        png_error(png, "Out of memory");
    for (png_uint_32 y = 0; y < height; y++)
        st->rows[y] = st->image->data + rowbytes * y;
    png_read_image(png, st->rows);
    free(st->rows);
    st->rows = nullptr;

    if (color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Grey+alpha keeps only its alpha: one byte of coverage per pixel.
        u8* data = st->image->data;
        size_t pixels = (size_t)width * height;
        for (size_t i = 0; i < pixels; i++)
            data[i] = data[i * 2 + 1];
    }
}

static void pngDecodeRelease(PngDecode* st) {
    png_destroy_read_struct(&st->png, st->info ? &st->info : nullptr, nullptr);
    free(st->rows);
    tarnImageFree(st->image);
    free(st);
}

// Decodes a PNG whose 8 signature bytes were already read and checked.
static TarnImage* pngDecode(png_rw_ptr read_fn, void* io) {
    PngDecode* const st = (PngDecode*)calloc(1, sizeof(PngDecode));
    st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (st->png)
        st->info = png_create_info_struct(st->png);
    if (!st->png || !st->info) {
        pngDecodeRelease(st);
        return nullptr;
    }
    if (setjmp(png_jmpbuf(st->png))) {
        pngDecodeRelease(st);
        return nullptr;
    }
    pngDecodeBody(st, read_fn, io);
    TarnImage* image = st->image;
    st->image = nullptr;
    pngDecodeRelease(st);
    return image;
}

TarnImage* pngRead(const char* file) {
    if (!file)
        return nullptr;
    FileWrap* fw = fileWrapOpen(file, nullptr);
    if (!fw)
        return nullptr;
    u8 signature[8];
    TarnImage* image = nullptr;
    if (fileWrapRead(fw, signature, 8) == 8 && memcmp(signature, k_png_signature, 8) == 0) {
        image = pngDecode(pngReadFromFileWrap, fw);
    }
    fileWrapClose(fw);
    return image;
}

TarnImage* pngReadFromMem(const u8* mem, int size) {
    if (!mem || size < 8 || memcmp(mem, k_png_signature, 8) != 0)
        return nullptr;
    PngMemSource src = {mem + 8, (size_t)size - 8};
    return pngDecode(pngReadFromMemory, &src);
}

// ---------------------------------------------------------------------------
// Format choice and conversion
// ---------------------------------------------------------------------------

// The final format for a requested format (0 = the image's own) and a decoded one.
static TarnTextureFormat chooseFormat(TarnTextureFormat requested, TarnTextureFormat decoded) {
    bool rgb_or_one = requested == TextureFormat_RGB || requested == TextureFormat_OneChannel;
    if ((decoded == TextureFormat_RGBA || requested == TextureFormat_RGBA) && !rgb_or_one)
        return TextureFormat_RGBA;
    if (requested == TextureFormat_OneChannel)
        return TextureFormat_OneChannel;
    if (requested != TextureFormat_None || decoded != TextureFormat_OneChannel)
        return TextureFormat_RGB;
    return TextureFormat_OneChannel;
}

// Converts the pixels of image to format in place (a new pixel block).
static void convertImage(TarnImage* image, TarnTextureFormat format) {
    TarnTextureFormat from = image->format;
    int in_bpp = image->bytesPerPixel;
    int out_bpp = bytesFromFormat(format);
    size_t pixels = (size_t)image->size[0] * (size_t)image->size[1];
    const u8* in = image->data;
    u8* out = (u8*)malloc(pixels * out_bpp);
    for (size_t i = 0; i < pixels; i++) {
        const u8* s = in + i * in_bpp;
        u8* d = out + i * out_bpp;
        if (format == TextureFormat_OneChannel) {
            // RGBA gives its alpha, RGB its red.
            d[0] = from == TextureFormat_RGBA ? s[3] : s[0];
        } else if (from == TextureFormat_OneChannel) {
            // One channel as RGBA is white with the channel as coverage; as
            // RGB the channel is a grey level.
            UTIL_CHECK(in_bpp == 1);
            if (format == TextureFormat_RGBA) {
                d[0] = d[1] = d[2] = 255;
                d[3] = s[0];
            } else {
                d[0] = d[1] = d[2] = s[0];
            }
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (out_bpp == 4)
                d[3] = 255;
        }
    }
    free(image->data);
    image->data = out;
    image->bytesPerPixel = out_bpp;
    image->format = format;
}

bool isValidType(const char* name) {
    const char* dot = name ? strrchr(name, '.') : nullptr;
    return dot && strcasecmp(dot + 1, "png") == 0;
}

TarnImage* getImage(const char* file, TarnTextureFormat& format) {
    return getImageEx(file, nullptr, 0, format);
}

TarnImage* getImageEx(const char* name, const u8* mem, int mem_size, TarnTextureFormat& format) {
    if (!name || !strrchr(name, '.')) {
        engineReportf("Error: image has no extension");
        return nullptr;
    }
    if (!isValidType(name)) {
        engineReportf("Error: unsupported image extension");
        return nullptr;
    }
    TarnImage* image = mem ? pngReadFromMem(mem, mem_size) : pngRead(name);
    if (!image) {
        engineReportf("Error reading file\n");
        return nullptr;
    }
    TarnTextureFormat final_format = chooseFormat(format, image->format);
    if (final_format != image->format)
        convertImage(image, final_format);
    format = final_format;
    return image;
}

// ---------------------------------------------------------------------------
// PNG encoding
// ---------------------------------------------------------------------------

struct PngEncode {
    png_structp png;
    png_infop info;
    BitStream out;
};

static void pngWriteToStream(png_structp png, png_bytep bytes, png_size_t count) {
    BitStream* bs = (BitStream*)png_get_io_ptr(png);
    if (count > (size_t)INT_MAX - (size_t)bs->offset)
        png_error(png, "PNG too large");
    bsWriteByteData(bs, bytes, (int)count);
}

static void pngFlushNothing(png_structp) {}

// Writes header, rows and end into st->out; leaves by png_error on failure.
static void pngEncodeBody(PngEncode* st, const TarnImage* image) {
    int color_type = image->format == TextureFormat_OneChannel ? PNG_COLOR_TYPE_GRAY
                     : image->format == TextureFormat_RGB      ? PNG_COLOR_TYPE_RGB
                                                               : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_write_fn(st->png, &st->out, pngWriteToStream, pngFlushNothing);
    png_set_compression_level(st->png, 1);
    png_set_IHDR(st->png, st->info, (png_uint_32)image->size[0], (png_uint_32)image->size[1], 8, color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(st->png, st->info);
    size_t stride = (size_t)image->size[0] * (size_t)image->bytesPerPixel;
    for (int y = 0; y < image->size[1]; y++)
        png_write_row(st->png, image->data + stride * y);
    png_write_end(st->png, st->info);
}

static void pngEncodeRelease(PngEncode* st) {
    png_destroy_write_struct(&st->png, st->info ? &st->info : nullptr);
    bsCleanup(&st->out);
    free(st);
}

bool pngWriteToMem(u8*& out, int& out_size, TarnImage* image) {
    out = nullptr;
    out_size = 0;
    if (!isWritableImage(image))
        return false;
    PngEncode* const st = (PngEncode*)calloc(1, sizeof(PngEncode));
    bsInitEx(&st->out, nullptr, 65536, __FILE__, __LINE__);
    st->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (st->png)
        st->info = png_create_info_struct(st->png);
    if (!st->png || !st->info) {
        pngEncodeRelease(st);
        return false;
    }
    if (setjmp(png_jmpbuf(st->png))) {
        pngEncodeRelease(st);
        return false;
    }
    pngEncodeBody(st, image);
    out = bsStealData(&st->out, &out_size);
    pngEncodeRelease(st);
    return true;
}

// Writes bytes whole to the located file through a temporary file and a rename.
static bool writeWholeFile(const char* file, const u8* bytes, size_t size) {
    char path[FILE_PATH_MAX];
    fileLocate_s(path, file);
    return fileWriteAtomic(path, bytes, size);
}

bool pngWrite(const char* file, TarnImage* image) {
    if (!file)
        return false;
    u8* bytes;
    int size;
    if (!pngWriteToMem(bytes, size, image))
        return false;
    bool ok = writeWholeFile(file, bytes, (size_t)size);
    free(bytes);
    return ok;
}

bool saveImage(const char* file, TarnImage* image) {
    return pngWrite(file, image);
}

// ---------------------------------------------------------------------------
// JPEG encoding
// ---------------------------------------------------------------------------

struct JpegEncode {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_destination_mgr dest;
    jmp_buf jump;
    u8* out;          // encoded bytes, grown by doubling
    size_t capacity;  // bytes allocated at out
    size_t length;    // bytes encoded, set when compression ends
    u8* row;
    bool created;
};

// A destination that keeps the whole encoded file in one growing block owned
// by the encoder record, so an error at any point frees exactly that block.
static void jpegDestInit(j_compress_ptr cinfo) {
    JpegEncode* st = (JpegEncode*)cinfo->client_data;
    st->capacity = 65536;
    st->out = (u8*)malloc(st->capacity);
    if (!st->out)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    st->dest.next_output_byte = st->out;
    st->dest.free_in_buffer = st->capacity;
}

static boolean jpegDestGrow(j_compress_ptr cinfo) {
    JpegEncode* st = (JpegEncode*)cinfo->client_data;
    u8* grown = (u8*)realloc(st->out, st->capacity * 2);
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    st->out = grown;
    st->dest.next_output_byte = grown + st->capacity;
    st->dest.free_in_buffer = st->capacity;
    st->capacity *= 2;
    return TRUE;
}

static void jpegDestTerm(j_compress_ptr cinfo) {
    JpegEncode* st = (JpegEncode*)cinfo->client_data;
    st->length = st->capacity - st->dest.free_in_buffer;
}

// libjpeg's own error_exit ends the process; jump back to the writer instead.
static void jpegErrorExit(j_common_ptr cinfo) {
    JpegEncode* st = (JpegEncode*)cinfo->client_data;
    longjmp(st->jump, 1);
}

static void jpegEncodeBody(JpegEncode* st, const TarnImage* image, int quality) {
    jpeg_compress_struct* cinfo = &st->cinfo;
    st->dest.init_destination = jpegDestInit;
    st->dest.empty_output_buffer = jpegDestGrow;
    st->dest.term_destination = jpegDestTerm;
    cinfo->dest = &st->dest;
    cinfo->image_width = (JDIMENSION)image->size[0];
    cinfo->image_height = (JDIMENSION)image->size[1];
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, FALSE);
    jpeg_start_compress(cinfo, TRUE);
    int w = image->size[0];
    int bpp = image->bytesPerPixel;
    st->row = (u8*)malloc((size_t)w * 3);
    while (cinfo->next_scanline < cinfo->image_height) {
        u8* src = image->data + (size_t)cinfo->next_scanline * w * bpp;
        JSAMPROW row = src;
        if (bpp != 3) {
            // RGBA drops its alpha; one channel is replicated as grey.
            for (int x = 0; x < w; x++) {
                const u8* s = src + (size_t)x * bpp;
                u8* d = st->row + (size_t)x * 3;
                d[0] = s[0];
                d[1] = bpp == 1 ? s[0] : s[1];
                d[2] = bpp == 1 ? s[0] : s[2];
            }
            row = st->row;
        }
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

static void jpegEncodeRelease(JpegEncode* st) {
    if (st->created)
        jpeg_destroy_compress(&st->cinfo);
    free(st->out);
    free(st->row);
    free(st);
}

bool WriteJPEG(const char* file, TarnImage* image, int quality) {
    if (!file || !isWritableImage(image))
        return false;
    JpegEncode* const st = (JpegEncode*)calloc(1, sizeof(JpegEncode));
    st->cinfo.err = jpeg_std_error(&st->err);
    st->err.error_exit = jpegErrorExit;
    st->cinfo.client_data = st;
    if (setjmp(st->jump)) {
        jpegEncodeRelease(st);
        return false;
    }
    jpeg_create_compress(&st->cinfo);
    st->created = true;
    jpegEncodeBody(st, image, quality);
    bool ok = writeWholeFile(file, st->out, st->length);
    if (!ok)
        printf_wrapped("Error opening output jpeg file %s\n!", file);
    jpegEncodeRelease(st);
    return ok;
}
