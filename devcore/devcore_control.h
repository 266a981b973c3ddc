/*
 * Control functions of the development core, for tests and tools. They are exported from
 * libkestrine.so next to the core's own exports; resolve them by name from the loaded library
 * (the typedefs below give their forms). Texts are NUL-terminated UTF-8. Texts returned by the
 * core are released with devcore_free_text.
 *
 * Application types of the global event streams: "main", "cm", "file transfer", "port forward",
 * "remote,<window id>"; "*" means every stream.
 */
#ifndef DEVCORE_CONTROL_H
#define DEVCORE_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posts event_text (normally a JSON object with a "name" member; posted as given) to every
 * global event stream of the application type. Returns the number of streams it went to. */
typedef int32_t (*devcore_inject_event_fn)(const char* app_type, const char* event_text);
#define DEVCORE_INJECT_EVENT "devcore_inject_event"

/* Posts an event item to every stream of the session (its id in text form). Returns the number
 * of streams it went to. */
typedef int32_t (*devcore_inject_session_event_fn)(const char* session_id, const char* event_text);
#define DEVCORE_INJECT_SESSION_EVENT "devcore_inject_session_event"

/* From now on the operation answers the JSON value (text such as "\"abc\"", "true", "[1, 2]",
 * "null"); a null json_value removes the script. Returns 0, or 1 when the text is not JSON. */
typedef int32_t (*devcore_script_answer_fn)(const char* operation, const char* json_value);
#define DEVCORE_SCRIPT_ANSWER "devcore_script_answer"

/* From now on the operation fails: asynchronous calls with [1, code, message, details]
 * (details_json may be null), synchronous calls with [message, false]. */
typedef void (*devcore_script_error_fn)(const char* operation, const char* code, const char* message,
                                        const char* details_json);
#define DEVCORE_SCRIPT_ERROR "devcore_script_error"

/* The call log: one JSON line per call, {"op": "<operation>", "args": [...]}, secrets masked. */
typedef char* (*devcore_call_log_fn)(void);
#define DEVCORE_CALL_LOG "devcore_call_log"
typedef void (*devcore_clear_call_log_fn)(void);
#define DEVCORE_CLEAR_CALL_LOG "devcore_clear_call_log"
typedef void (*devcore_free_text_fn)(char* text);
#define DEVCORE_FREE_TEXT "devcore_free_text"

/* Reads the stores and the configuration from the state folder again, as a fresh start would;
 * streams, scripts and the call log stay. */
typedef void (*devcore_reload_fn)(void);
#define DEVCORE_RELOAD "devcore_reload"

/* Starts over with a new state folder (null: KESTRINE_DEVCORE_DIR, or a fresh temporary folder
 * when it is unset): stores, configuration, scripts, streams, sessions, frames and the call log.
 * Messages not yet posted are dropped, and frames are released: call it while the interface
 * holds no frame view. The call log file is KESTRINE_DEVCORE_CALL_LOG as set at this moment. */
typedef void (*devcore_reset_fn)(const char* folder);
#define DEVCORE_RESET "devcore_reset"

/* The folder the core keeps its state in; release with devcore_free_text. */
typedef char* (*devcore_state_folder_fn)(void);
#define DEVCORE_STATE_FOLDER "devcore_state_folder"

/* Queues a frame (a copy of len bytes) for the session's display. It becomes the current frame
 * at once when the display has none, else after the current one is released with
 * session_next_rgba; each frame that becomes current is announced on the session's streams.
 * Returns 0, or 1 for a bad session id, display or length. */
typedef int32_t (*devcore_set_frame_fn)(const char* session_id, int32_t display, const uint8_t* data, int64_t len);
#define DEVCORE_SET_FRAME "devcore_set_frame"

/* The value main_get_mouse_time answers, in milliseconds. */
typedef void (*devcore_set_mouse_time_fn)(double ms);
#define DEVCORE_SET_MOUSE_TIME "devcore_set_mouse_time"

/* Stores a peer record (a JSON object: "info" {"hostname", "platform", ...}, "options"
 * {"alias", ...}, "port_forwards" ...). Returns 0, or 1 when the record is not a JSON object. */
typedef int32_t (*devcore_put_peer_fn)(const char* id, const char* record_json);
#define DEVCORE_PUT_PEER "devcore_put_peer"

/* Number of global event streams open for the application type ("*" for all). */
typedef int32_t (*devcore_stream_count_fn)(const char* app_type);
#define DEVCORE_STREAM_COUNT "devcore_stream_count"

/* Adds an incoming client (a Client JSON object with a numeric "id"; one with the same id is
 * replaced) to the table that cm_get_clients_state reads, and posts "add_connection" with it to
 * the "cm" streams. Returns the number of streams reached, or -1 for a bad client. */
typedef int32_t (*devcore_add_client_fn)(const char* client_json);
#define DEVCORE_ADD_CLIENT "devcore_add_client"

/* Removes the client (close != 0) or marks it disconnected, and posts "on_client_remove"
 * {"id", "close"} to the "cm" streams. Returns the number of streams reached, -1 for an unknown id. */
typedef int32_t (*devcore_remove_client_fn)(int64_t id, int32_t close);
#define DEVCORE_REMOVE_CLIENT "devcore_remove_client"

/* The scripted technician of the incoming side runs one action (a JSON object):
 *   {"action": "connect", "client": {Client keys; missing ones are those of a waiting
 *                                    remote-control client "Técnico", peer "123456789"}}
 *   {"action": "chat", "id": <connection id>, "text": "..."}           chat_server_mode
 *   {"action": "voice_call", "id": <id>, "state": "incoming" | "started" | "closed"}
 *   {"action": "file_log", "id": <id>, "log": "transfer" | "remove" | "create_dir" | "rename",
 *    "record": {...}}                                                 one cm_file_transfer_log
 *   {"action": "send_folder", "id": <id>, "files": 2000, "size": 4096, "pace": 400,
 *    "path": "...", "remote": true}   a folder sent by the client: one "transfer" list of every
 *                                     file, then per file its progress and end, `pace` events a
 *                                     second on a thread of its own, while the client stays
 *   {"action": "refuse_permissions", "on": true | false}  cm_switch_permission fails (or not)
 *   {"action": "disconnect", "id": <id>, "close": true | false}
 * Returns the number of streams reached, or -1 for a bad action (also one for a client the core
 * does not have, or a chat, file action or folder of a client that has left). */
typedef int32_t (*devcore_technician_fn)(const char* action_json);
#define DEVCORE_TECHNICIAN "devcore_technician"

/* Drops the action into the state folder's inbox; a core of another process that holds a "cm"
 * stream on the same state folder runs it (kestrine-probe technician '<action>'). 0 when queued. */
typedef int32_t (*devcore_technician_post_fn)(const char* action_json);
#define DEVCORE_TECHNICIAN_POST "devcore_technician_post"

/* The simulated peer of outgoing sessions runs one action (a JSON object):
 *   {"action": "chat", "text": "...", "peer": "<peer id, optional>"}    chat_client_mode
 * to every live remote-desktop session (of that peer). Returns the sessions reached, -1 for a
 * bad action. devcore_peer_post drops it into the state folder's inbox instead; a core of another
 * process with a session open on the same state folder runs it (kestrine-probe peer '<action>'). */
typedef int32_t (*devcore_peer_fn)(const char* action_json);
#define DEVCORE_PEER "devcore_peer"
typedef int32_t (*devcore_peer_post_fn)(const char* action_json);
#define DEVCORE_PEER_POST "devcore_peer_post"

/* A simulated plugin's "native_ui" request to the streams of the application type:
 *   {"action": "select_peers", "user_data": <integer>}     answered to devcore's own callback
 *   {"action": "register_ui_entry", "title": "..."}
 * Returns the number of streams reached, or -1 for a bad request. */
typedef int32_t (*devcore_native_ui_request_fn)(const char* app_type, const char* request_json);
#define DEVCORE_NATIVE_UI_REQUEST "devcore_native_ui_request"

/* What devcore's "select_peers" callback received, one JSON line per call:
 * {"code", "text", "len" (bytes without the NUL), "nul" (terminated), "user_data"}; also appended
 * to native_ui_received.jsonl in the state folder. Release with devcore_free_text. */
typedef char* (*devcore_native_ui_received_fn)(void);
#define DEVCORE_NATIVE_UI_RECEIVED "devcore_native_ui_received"

/* The simulated peer's test pattern fills the lower quarter of each display's frames with one
 * colour of its own (0xRRGGBB, display index modulo 4), so that a picture shows which display
 * lies where. */
static const uint32_t devcore_pattern_band_rgb[4] = {0x181c24, 0x4a1830, 0x14402c, 0x3c3414};

/* Returns once every message queued so far has been handed to the post function. */
typedef void (*devcore_flush_fn)(void);
#define DEVCORE_FLUSH "devcore_flush"

#ifdef __cplusplus
}
#endif

#endif /* DEVCORE_CONTROL_H */
