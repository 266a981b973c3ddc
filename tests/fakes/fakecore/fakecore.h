/*
 * Test controls of the fake core (tests/fakes/fakecore). Tests resolve these by name from the
 * opened library; the typedefs give their forms.
 *
 * Exported operations: main_get_option (async text), main_set_option, cm_init, main_device_id,
 * main_device_name, main_set_home_dir, main_init, main_http_request, plugin_event,
 * main_update_temporary_password (async unit), main_get_option_sync, main_get_local_option,
 * translate (sync text), main_init_input_source (sync unit), session_get_rgba_size (sync usize),
 * session_next_rgba (sync unit), session_add_existed_sync (sync text), start_global_event_stream,
 * session_start (streams), and session_get_rgba.
 *
 * Each call is logged as one line: the operation, then each argument: a list as "<len>:<text>"
 * (session ids as "16:<hex>"), a null list as "null", numbers in decimal.
 */
#ifndef FAKECORE_H
#define FAKECORE_H

#include "bridge/kestrine_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the log, scripts and counters. */
typedef void (*fakecore_reset_fn)(void);
/* Queues the answer of the next call of an operation: for async operations the whole reply
 * message (NULL: post nothing), for sync ones the sync return (NULL: return NULL). Deep-copied;
 * kind 8 storage and its callback are handed on as they are. */
typedef void (*fakecore_script_fn)(const char* op, const KestrinePostedValue* answer);
/* Posts a message to a port from the calling thread, as the core would. */
typedef bool (*fakecore_post_fn)(int64_t port, const KestrinePostedValue* message);
/* Port of the last call of an async or stream operation (0 when none). */
typedef int64_t (*fakecore_last_port_fn)(const char* op);
/* The call log, one line per call; valid until the next call of this function. */
typedef const char* (*fakecore_log_fn)(void);
/* free_WireSyncReturn calls with a non-null return. */
typedef int (*fakecore_free_count_fn)(void);
/* Argument lists allocated but not (yet) handed to an export. */
typedef int (*fakecore_lists_outstanding_fn)(void);
/* Calls of the set-up export. */
typedef int (*fakecore_setup_count_fn)(void);
/* The frame that session_get_rgba returns (NULL: none) and the size session_get_rgba_size reports. */
typedef void (*fakecore_set_frame_fn)(const uint8_t* data, uint64_t size);
/* Stops (true) or resumes (false) the call log, for measurements. */
typedef void (*fakecore_quiet_fn)(bool quiet);
/* Runs fn(arg) on the core's worker thread (the thread that posts async answers). */
typedef void (*fakecore_run_on_worker_fn)(void (*fn)(void*), void* arg);

#ifdef __cplusplus
}
#endif

#endif
