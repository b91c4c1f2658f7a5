// The sprite list: queueing, clipping, sorting and recycling of the frame's
// 2D polygons.
#include "TarnSpriteList.h"

#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilColor.h"
#include "utilPerf.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#define SPRITE_MAX_POINTS 256
#define SPRITE_BUCKET_MIN_CAPACITY 128
// The sort field of an effect entry: the value for sort 0.
#define SPRITE_EFFECT_SORT_FIELD 0x800000ull

int spriteListPoolIndex(int num_points) {
    if (num_points <= 0)
        return 1;
    int shifted = (num_points - 1) >> 2;
    if (shifted == 0)
        return 0;
    if (shifted < 4)
        return 1;
    if (shifted < 16)
        return 2;
    return 3;
}

static int poolCapacity(int pool) {
    return 4 << (2 * pool);
}

u64 spriteListKey(float z, float sort, u16 order) {
    u32 z_bits;
    memcpy(&z_bits, &z, sizeof(z_bits));
    float scaled = (sort + 32768.0f) * 256.0f;
    // Values beyond the int range have no defined place; clamping keeps the
    // conversion defined.
    s32 field;
    if (!(scaled == scaled))
        field = 0;
    else if (scaled >= 2147483520.0f)
        field = INT_MAX;
    else if (scaled <= -2147483648.0f)
        field = INT_MIN;
    else
        field = (s32)scaled;
    return ((u64)(z_bits >> 8) << 40) | (((u64)(u32)field & 0xFFFFFFull) << 16) | order;
}

// An entry from the pool for num_points, or a new zero-filled one.
static SpriteListEntry* takeEntry(int num_points) {
    int pool = spriteListPoolIndex(num_points);
    SpriteListEntry** free_list = tarn_state.sprite_list.sprite_pools[pool];
    int size = _arrayGetSize(&free_list);
    if (size > 0) {
        SpriteListEntry* entry = free_list[size - 1];
        _arraySetSize(&tarn_state.sprite_list.sprite_pools[pool], size - 1);
        return entry;
    }
    size_t bytes = sizeof(SpriteListEntry) + (size_t)(poolCapacity(pool) - 1) * sizeof(SpritePoint);
    return (SpriteListEntry*)calloc(1, bytes);
}

static void recycleEntry(SpriteListEntry* entry) {
    _arrayAdd(&tarn_state.sprite_list.sprite_pools[spriteListPoolIndex(entry->num_points)], entry);
}

static void bucketAppend(SpriteBucket* bucket, u64 key, SpriteListEntry* entry) {
    if (bucket->count >= bucket->capacity) {
        int capacity = (int)(bucket->capacity * 1.5);
        if (capacity < SPRITE_BUCKET_MIN_CAPACITY)
            capacity = SPRITE_BUCKET_MIN_CAPACITY;
        bucket->items = (SpriteKeyItem*)realloc(bucket->items, (size_t)capacity * sizeof(SpriteKeyItem));
        bucket->capacity = capacity;
    }
    bucket->items[bucket->count].key = key;
    bucket->items[bucket->count].entry = entry;
    bucket->count++;
}

static TarnShader* chooseShader(TarnShader* shader) {
    if (!rdr_caps.supports_fragment_program)
        return nullptr;
    if (!shader && !rdr_caps.sprites_without_shader)
        return SpriteShader;
    return shader;
}

static void transformToWindow(SpriteListEntry* entry) {
    const TarnCamera2D& camera = tarn_state.camera_2d;
    for (int i = 0; i < entry->num_points; i++) {
        SpritePoint& p = entry->points[i];
        p.x = (p.x - camera.applied_x0) * camera.scale_x;
        p.y = (p.y - camera.applied_y0) * camera.scale_y;
        p.color = __builtin_bswap32(p.color);
    }
}

void spriteListQueue(TarnShader* shader, float z, float sort, u16 order, TarnTexture** textures, int num_points,
                     SpritePoint* points, int pass, SpriteParameters* params) {
    UTIL_CHECKF(!tarn_state.camera_2d.invalid, "!tarn_state.camera_2d.invalid");
    UTIL_CHECKF(pass >= 0 && pass < MAX_PASSES, "pass >= 0 && pass < MAX_PASSES");
    UTIL_CHECKF(num_points <= SPRITE_MAX_POINTS, "num_points <= 256");
    SpriteListEntry* spe = takeEntry(num_points);
    spe->effect = nullptr;
    spe->z = z;
    spe->key = spriteListKey(z, sort, order);
    spe->state.shader = chooseShader(shader);
    UTIL_CHECKF(spe->state.shader != (void*)-1, "spe->state.shader != (void*)-1");
    spe->state.textures = textures;
    if (params)
        memcpy(&spe->state.params, params, sizeof(SpriteParameters));
    else
        memset(&spe->state.params, 0, sizeof(SpriteParameters));
    if (!rdr_caps.supports_alpha_test)
        UTIL_CHECKF(!spe->state.params.alphaRef, "!spe->state.params.alphaRef");
    spe->num_points = num_points;
    if (num_points > 0)
        memcpy(spe->points, points, (size_t)num_points * sizeof(SpritePoint));
    if (tarn_state.sprite_list.clipper_stack_size > 0 && !spriteListClip(spe)) {
        recycleEntry(spe);
        return;
    }
    transformToWindow(spe);
    int bucket_index = tarn_state.sprite_list.sprite_presort_bucket;
    SpriteBucket* bucket = &tarn_state.sprite_list.sprites[pass].bucket[bucket_index];
    if (bucket_index != 0 && !g_is_production_mode && bucket->count > 0 && !bucket->unchecked)
        UTIL_CHECKF(spe->key >= bucket->items[bucket->count - 1].key,
                    "Queued sprite to pre-sort bucket in wrong order");
    bucketAppend(bucket, spe->key, spe);
    tarn_state.sprite_list.sprites_queued = true;
}

void spriteListQueueEffect(float z, int pass, void (*effect)(void*), void* data) {
    UTIL_CHECKF(tarn_state.sprite_list.sprite_presort_bucket == 0, "tarn_state.sprite_presort_bucket == 0");
    UTIL_CHECKF(pass >= 0 && pass < MAX_PASSES, "pass >= 0 && pass < MAX_PASSES");
    SpriteListEntry* spe = takeEntry(1);
    spe->effect = effect;
    spe->z = z;
    spe->state.shader = (TarnShader*)data;
    spe->num_points = 1;
    u32 z_bits;
    memcpy(&z_bits, &z, sizeof(z_bits));
    spe->key = ((u64)(z_bits >> 8) << 40) | (SPRITE_EFFECT_SORT_FIELD << 16);
    bucketAppend(&tarn_state.sprite_list.sprites[pass].bucket[0], spe->key, spe);
    tarn_state.sprite_list.sprites_queued = true;
}

// Stable bottom-up merge sort of items by key. The scratch buffer only grows,
// so steady-state frames sort without allocating.
static void sortItemsStable(SpriteKeyItem* items, int count) {
    static SpriteKeyItem* scratch;
    static int scratch_capacity;
    if (count < 2)
        return;
    if (scratch_capacity < count) {
        scratch = (SpriteKeyItem*)realloc(scratch, (size_t)count * sizeof(SpriteKeyItem));
        scratch_capacity = count;
    }
    SpriteKeyItem* from = items;
    SpriteKeyItem* to = scratch;
    for (int width = 1; width < count; width *= 2) {
        for (int lo = 0; lo < count; lo += 2 * width) {
            int mid = lo + width < count ? lo + width : count;
            int hi = lo + 2 * width < count ? lo + 2 * width : count;
            int a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                to[out++] = from[b].key < from[a].key ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < hi)
                to[out++] = from[b++];
        }
        SpriteKeyItem* swap = from;
        from = to;
        to = swap;
    }
    if (from != items)
        memcpy(items, from, (size_t)count * sizeof(SpriteKeyItem));
}

static void swapBuckets(SpriteBucket* a, SpriteBucket* b) {
    SpriteBucket t = *a;
    *a = *b;
    *b = t;
}

// Merges the pass's (already ordered) buckets into sorted; ties go to the
// lower bucket slot.
static void mergeBuckets(SpritePass* pass) {
    UTIL_CHECKF(_arrayGetSize(&pass->sorted) == 0, "arraySize(&pass->sorted) == 0");
    int count = 0;
    int max_bucket = 0;
    for (int b = 0; b < SPRITE_BUCKETS; b++) {
        count += pass->bucket[b].count;
        if (b > 0 && pass->bucket[b].count)
            max_bucket = b;
    }
    _arraySetSize(&pass->sorted, count);
    for (int i = 0; i <= max_bucket;) {
        if (pass->bucket[i].count) {
            i++;
            continue;
        }
        swapBuckets(&pass->bucket[i], &pass->bucket[max_bucket]);
        max_bucket--;
    }
    int cursor[SPRITE_BUCKETS] = {};
    for (int out = 0; out < count; out++) {
        int winner = 0;
        for (int b = 1; b <= max_bucket; b++)
            if (pass->bucket[b].items[cursor[b]].key < pass->bucket[winner].items[cursor[winner]].key)
                winner = b;
        pass->sorted[out] = pass->bucket[winner].items[cursor[winner]].entry;
        if (++cursor[winner] == pass->bucket[winner].count) {
            swapBuckets(&pass->bucket[winner], &pass->bucket[max_bucket]);
            cursor[winner] = cursor[max_bucket];
            max_bucket--;
        }
    }
    UTIL_CHECKF(max_bucket == -1 || !count, "max_bucket == -1 || !count");
}

void spriteListSort() {
    if (!tarn_state.sprite_list.sprites_queued)
        return;
    tarn_state.sprite_list.sprites_queued = false;
    {
        AutoTimer timer("qsort");
        for (SpritePass& pass : tarn_state.sprite_list.sprites)
            sortItemsStable(pass.bucket[0].items, pass.bucket[0].count);
    }
    AutoTimer timer("mergesort");
    for (SpritePass& pass : tarn_state.sprite_list.sprites)
        mergeBuckets(&pass);
}

void spriteListFinished() {
    AutoTimer timer("spriteListFinished");
    for (SpritePass& pass : tarn_state.sprite_list.sprites) {
        // Every queued entry sits in exactly one bucket item, sorted or queued
        // after the sort, so walking the buckets returns them all.
        for (SpriteBucket& bucket : pass.bucket) {
            for (int i = bucket.count - 1; i >= 0; i--) {
                SpriteListEntry* spe = bucket.items[i].entry;
                UTIL_CHECKF(spe, "sprites[i]");
                UTIL_CHECKF(spe->num_points <= SPRITE_MAX_POINTS, "sprites[i]->num_points <= 256");
                recycleEntry(spe);
            }
            bucket.count = 0;
        }
        _arraySetSize(&pass.sorted, 0);
    }
    _arrayDestroyEx(&tarn_state.sprite_list.textures_to_free, (void (*)(void*))freeTexture);
    _arrayDestroyEx(&tarn_state.sprite_list.texture_lists_to_free, (void (*)(void*))freeTextureList);
}

void spriteListPop(int pass) {
    UTIL_CHECKF(pass >= 0 && pass < MAX_PASSES, "pass >= 0 && pass < MAX_PASSES");
    SpriteBucket* bucket = &tarn_state.sprite_list.sprites[pass].bucket[tarn_state.sprite_list.sprite_presort_bucket];
    UTIL_CHECKF(bucket->count > 0, "bucket->count > 0");
    SpriteListEntry* spe = bucket->items[--bucket->count].entry;
    UTIL_CHECKF(spe->num_points <= SPRITE_MAX_POINTS, "spe->num_points <= 256");
    recycleEntry(spe);
}

void spriteListClipperPush(float x, float y, float w, float h) {
    UTIL_CHECKF(tarn_state.sprite_list.clipper_stack_size < (int)ARRAY_SIZE(tarn_state.sprite_list.clipper_stack),
                "tarn_state.clipper_stack_size < ARRAY_SIZE(tarn_state.clipper_stack)");
    const TarnCamera2D& cam = tarn_state.camera_2d;
    if (tarn_state.sprite_list.clipper_stack_size > 0) {
        const ClipperEntry& top = tarn_state.sprite_list.clipper_stack[tarn_state.sprite_list.clipper_stack_size - 1];
        const TarnCamera2D& saved = top.camera;
        float left = (top.x - saved.applied_x0) * saved.scale_x / cam.scale_x + cam.applied_x0;
        float width = saved.scale_x * top.w / cam.scale_x;
        float upper = (top.y - saved.applied_y0) * saved.scale_y / cam.scale_y + cam.applied_y0;
        float height = saved.scale_y * top.h / cam.scale_y;
        if (left > x) {
            w -= left - x;
            x = left;
        }
        if (upper > y) {
            h -= upper - y;
            y = upper;
        }
        if (x + w > left + width)
            w -= x + w - (left + width);
        if (y + h > upper + height)
            h -= y + h - (upper + height);
        if (w < 0)
            w = 0;
        if (h < 0)
            h = 0;
    }
    ClipperEntry& entry = tarn_state.sprite_list.clipper_stack[tarn_state.sprite_list.clipper_stack_size++];
    entry.x = x;
    entry.y = y;
    entry.w = w;
    entry.h = h;
    entry.camera = cam;
}

void spriteListClipperPop() {
    UTIL_CHECKF(tarn_state.sprite_list.clipper_stack_size > 0, "tarn_state.clipper_stack_size > 0");
    tarn_state.sprite_list.clipper_stack_size--;
}

int spriteListClipperCount() {
    return tarn_state.sprite_list.clipper_stack_size;
}

bool spriteListClipperTest(float x, float y) {
    if (!tarn_state.sprite_list.clipper_stack_size)
        return true;
    const ClipperEntry& c = tarn_state.sprite_list.clipper_stack[tarn_state.sprite_list.clipper_stack_size - 1];
    return c.x <= x && x < c.x + c.w && c.y <= y && y < c.y + c.h;
}

// Moves point own onto edge along one axis towards partner, interpolating u,
// v and colour. A zero-length side keeps the other values (t = 0).
static void moveOntoEdge(SpritePoint& own, const SpritePoint& partner, bool along_x, float edge) {
    float own_c = along_x ? own.x : own.y;
    float partner_c = along_x ? partner.x : partner.y;
    float denom = partner_c - own_c;
    float t = denom != 0 ? (edge - own_c) / denom : 0.0f;
    own.u += (partner.u - own.u) * t;
    own.v += (partner.v - own.v) * t;
    own.color = colorIntLerp(own.color, partner.color, t);
    if (along_x)
        own.x = edge;
    else
        own.y = edge;
}

bool spriteListClip(SpriteListEntry* entry) {
    if (entry->num_points != 4 || !tarn_state.sprite_list.clipper_stack_size)
        return true;
    const ClipperEntry& c = tarn_state.sprite_list.clipper_stack[tarn_state.sprite_list.clipper_stack_size - 1];
    float L = c.x, T = c.y, R = c.x + c.w, B = c.y + c.h;
    SpritePoint* p = entry->points;
    if (p[0].x >= R || p[0].y >= B || L > p[2].x || T > p[2].y)
        return false;
    if (p[0].x < L)
        moveOntoEdge(p[0], p[1], true, L);
    if (p[3].x < L)
        moveOntoEdge(p[3], p[2], true, L);
    if (p[0].y < T)
        moveOntoEdge(p[0], p[3], false, T);
    if (p[1].y < T)
        moveOntoEdge(p[1], p[2], false, T);
    if (p[1].x >= R)
        moveOntoEdge(p[1], p[0], true, R);
    if (p[2].x >= R)
        moveOntoEdge(p[2], p[3], true, R);
    if (p[3].y >= B)
        moveOntoEdge(p[3], p[0], false, B);
    if (p[2].y >= B)
        moveOntoEdge(p[2], p[1], false, B);
    return true;
}

bool spriteListClipPoint(float& x, float& y) {
    float L, T, R, B;
    if (tarn_state.sprite_list.clipper_stack_size) {
        const ClipperEntry& c = tarn_state.sprite_list.clipper_stack[tarn_state.sprite_list.clipper_stack_size - 1];
        L = c.x, T = c.y, R = c.x + c.w, B = c.y + c.h;
    } else {
        const TarnCamera2D& cam = tarn_state.camera_2d;
        L = cam.applied_x0, T = cam.applied_y0, R = cam.applied_x1, B = cam.applied_y1;
    }
    bool kept = true;
    if (x < L)
        x = L, kept = false;
    if (x > R)
        x = R, kept = false;
    if (y < T)
        y = T, kept = false;
    if (y > B)
        y = B, kept = false;
    return kept;
}

void freeTexture(TarnTexture* texture) {
    TarnTextures::killTex(texture);
}

void freeTextureList(TarnTexture** list) {
    _arrayDestroy(&list);
}
