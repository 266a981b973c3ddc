/*
 * The binary interface between the Pallisant Remote interface and the core library libkestrine.
 *
 * This is the one header that the interface and any core (including the development core in
 * devcore/) share. It is plain C so that programs in other languages can speak to a core too.
 * All layouts are those of a 64-bit build.
 *
 * Posting values
 *   The core hands every value to the interface as a KestrinePostedValue: replies of
 *   asynchronous calls, stream items and global events through the post-message function, and
 *   results of synchronous calls through a sync return (a pointer to a value of kind ARRAY with
 *   two elements, [payload, ok]).
 *
 *   The post-message function copies the whole value tree before it returns; the core keeps
 *   ownership of the memory it posted and may free it as soon as the call returns. The only
 *   exception is the element storage of kind EXTERNAL_TYPED_DATA, which the interface keeps and
 *   hands back through the release callback when it no longer reads it.
 *
 *   Release callback of EXTERNAL_TYPED_DATA: called exactly once with the element count and the
 *   peer pointer of the value, on the interface's UI thread, when the interface drops the value.
 *   A null callback means the storage needs no release.
 *
 * Argument lists
 *   Texts, byte lists and session ids are passed as wire_uint_8_list, i32 lists as
 *   wire_int_32_list. Both are allocated by the core (new_uint_8_list_0 / new_int_32_list_0),
 *   filled by the interface through `ptr`, and owned by the core from the moment they are passed
 *   to an export. A list of length 0 still has a record (ptr may then be null).
 *
 * Sync returns
 *   free_WireSyncReturn releases a sync return and everything below it; free_WireSyncReturn(NULL)
 *   does nothing. A sync return that is null, or whose ok is false with a payload that is not a
 *   text, is treated by the interface as an aborted call ("EXECUTE_SYNC_ABORT").
 */
#ifndef KESTRINE_ABI_H
#define KESTRINE_ABI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define KESTRINE_EXPORT __declspec(dllexport)
#else
#define KESTRINE_EXPORT __attribute__((visibility("default")))
#endif

/* Kinds of a posted value. */
enum {
    KESTRINE_KIND_NULL = 0,
    KESTRINE_KIND_BOOL = 1,
    KESTRINE_KIND_INT32 = 2,
    KESTRINE_KIND_INT64 = 3,
    KESTRINE_KIND_DOUBLE = 4,
    KESTRINE_KIND_STRING = 5,
    KESTRINE_KIND_ARRAY = 6,
    KESTRINE_KIND_TYPED_DATA = 7,
    KESTRINE_KIND_EXTERNAL_TYPED_DATA = 8
};

/* Element types of typed data. Codes not listed here are invalid. */
enum {
    KESTRINE_TYPED_BYTE_DATA = 0,
    KESTRINE_TYPED_INT8 = 1,
    KESTRINE_TYPED_UINT8 = 2,
    KESTRINE_TYPED_INT16 = 4,
    KESTRINE_TYPED_UINT16 = 5,
    KESTRINE_TYPED_INT32 = 6,
    KESTRINE_TYPED_UINT32 = 7,
    KESTRINE_TYPED_INT64 = 8,
    KESTRINE_TYPED_UINT64 = 9,
    KESTRINE_TYPED_FLOAT32 = 10,
    KESTRINE_TYPED_FLOAT64 = 11
};

typedef void (*kestrine_release_fn)(intptr_t length, void* peer);

typedef struct KestrinePostedValue KestrinePostedValue;

struct KestrinePostedValue {
    int32_t kind; /* offset 0 */
    union {       /* offset 8 */
        bool as_bool;
        int32_t as_int32;
        int64_t as_int64;
        double as_double;
        char* as_string; /* NUL-terminated UTF-8 */
        struct {
            intptr_t length;               /* offset 8 */
            KestrinePostedValue** values;  /* offset 16 */
        } as_array;
        struct {
            int32_t type;                  /* offset 8 */
            intptr_t length;               /* offset 16, in elements */
            uint8_t* values;               /* offset 24 */
        } as_typed_data;
        struct {
            int32_t type;                  /* offset 8 */
            intptr_t length;               /* offset 16, in elements */
            uint8_t* data;                 /* offset 24 */
            void* peer;                    /* offset 32 */
            kestrine_release_fn callback;  /* offset 40 */
        } as_external_typed_data;
    } value;
};

typedef KestrinePostedValue* WireSyncReturn;

typedef struct wire_uint_8_list {
    uint8_t* ptr;
    int32_t len;
} wire_uint_8_list;

typedef struct wire_int_32_list {
    int32_t* ptr;
    int32_t len;
} wire_int_32_list;

/* Receives a message for a port. Returns true when the message was accepted (the port is
 * open); the value was copied before the function returned either way. Safe to call from any
 * thread. */
typedef bool (*kestrine_post_message_fn)(int64_t port, KestrinePostedValue* message);

/* Name of the set-up export, called once per interface instance with the post function. */
#define KESTRINE_SETUP_EXPORT "kestrine_set_post_message"
typedef void (*kestrine_set_post_message_fn)(kestrine_post_message_fn post);

/* Allocators and the release of sync returns. */
typedef wire_uint_8_list* (*kestrine_new_uint_8_list_fn)(int32_t len);
typedef wire_int_32_list* (*kestrine_new_int_32_list_fn)(int32_t len);
typedef void (*kestrine_free_sync_return_fn)(WireSyncReturn ret);

/* Raw frame accessor: the session id as NUL-terminated UTF-8 text and the display index; the
 * frame's first byte, or NULL when no frame is ready. The memory stays unchanged until
 * session_next_rgba for the same session and display. */
#define KESTRINE_RGBA_EXPORT "session_get_rgba"
typedef const uint8_t* (*kestrine_get_rgba_fn)(const char* session_id, int32_t display);

/* A texture the core draws into. The interface makes it and hands its address to the core with
 * session_register_pixelbuffer_texture or session_register_gpu_texture (the "pointer"); the
 * pointer 0 tells the core to stop. Once that synchronous call returned, the core never touches
 * the texture again, so the interface may free it. Between the two the core, from any one thread
 * at a time, asks for the back buffer of a frame of width x height pixels (B, G, R, A bytes, rows
 * *stride bytes apart), writes the whole frame into it and ends the frame; end_frame with
 * published 0 drops it. The interface shows published frames without copying them. */
#define KESTRINE_TEXTURE_VERSION 1u
typedef struct KestrineTexture {
    uint32_t version; /* KESTRINE_TEXTURE_VERSION */
    void* owner;
    uint8_t* (*begin_frame)(void* owner, int32_t width, int32_t height, int32_t* stride);
    void (*end_frame)(void* owner, int32_t published);
} KestrineTexture;

/* Exports the program (runner) uses before any window exists.
 * kestrine_core_main_args: sets *count and returns that many NUL-terminated UTF-8 strings, or
 *   NULL when the process has nothing more to do.
 * free_c_args: releases what kestrine_core_main_args returned.
 * get_kestrine_app_name: writes the application name as NUL-terminated UTF-16 into the buffer
 *   of the given capacity (in code units); returns 0 on success. */
typedef char** (*kestrine_core_main_args_fn)(int32_t* count);
typedef void (*kestrine_free_c_args_fn)(char** args, int32_t count);
typedef int32_t (*kestrine_get_app_name_fn)(uint16_t* buffer, int32_t capacity);

/* The native callback of a plugin's "select_peers" request (global event "native_ui", its
 * address under "cb"): called on the interface's thread with 0, the answer (UTF-8 JSON followed
 * by a NUL byte), the answer's length in bytes without the NUL, and the request's "user_data".
 * The buffer is freed when the call returns: the callee copies what it keeps. The result is
 * not used. */
typedef bool (*kestrine_native_select_peers_fn)(int32_t code, const uint8_t* data, uint64_t len, void* user_data);

#ifdef __cplusplus
}
#endif

#endif /* KESTRINE_ABI_H */
