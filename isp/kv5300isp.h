/* libkv5300isp: in-system programming of the KV5300 printers' controllers over a serial port.
 *
 * A C-style API whose calls take the arguments, in order, that the flash tool's programming worker
 * passes. Calls that do work return the address of a result record owned by the library; its first
 * member is the status: 1 for success, otherwise one of the negative codes below. One programming run
 * at a time: the calls are not meant to be made from two threads at once, except Kv5300Isp_Cancel and
 * Kv5300Isp_LineCounts.
 *
 * Status codes: -2 the port cannot be opened or set up (connect), or the line failed while verifying;
 * -3 no "Synchronized" after all tries (nor a controller in command mode), or noise from the
 * controller on every one of three attempts, each on a port opened again; -5 bad arguments (model code, baud rate,
 * port, part id; data outside the flash while erasing or verifying); -7 not connected, or the line failed while erasing
 * or programming; -10 the target refused a command while programming; -11 a HEX record is malformed or its checksum is
 * wrong; -14 data outside the flash while programming; -15 the HEX file cannot be opened; -17 a read-back differs from
 * the file; -18 the target refused a command (connect, erase, verify); -19 no memory for the image; -20 cancelled.
 *
 * Ports: the COM number 1..4 is resolved as "COMn:" by the platform's port names (the environment
 * variable KV5300_COMn when set, else /dev/ttyS(n-1)). A program that is given a device path names it
 * with Kv5300Isp_SetPortPath before the run and passes n; the environment is never changed.
 */
#ifndef KV5300ISP_H
#define KV5300ISP_H

#include <stdint.h>

/* On Windows the library is kv5300isp.dll, which exports the ordinal calls by number only
 * (kv5300isp.def); KV5300ISP_BUILDING is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(KV5300ISP_BUILDING)
#define KV5300ISP_EXPORT __declspec(dllexport)
#else
#define KV5300ISP_EXPORT __declspec(dllimport)
#endif
#else
#define KV5300ISP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KV5300ISP_API extern "C" KV5300ISP_EXPORT
#else
#define KV5300ISP_API KV5300ISP_EXPORT
#endif

typedef struct Kv5300IspResult {
  int32_t status; /* 1 success, else a failure code above */
  int32_t reserved;
  char detail[256]; /* what failed and where (port path, file and line, address, command), or "" */
} Kv5300IspResult;

typedef struct Kv5300IspVersion {
  char reserved[64];
  char text[64]; /* at byte offset 64: the library's version, NUL-terminated */
} Kv5300IspVersion;

/* Progress: code 1 with the sector being erased, code 3 with the flash address of the chunk being
 * programmed, code 6 with the address of the chunk being verified. The third argument is always 0.
 * The library calls it on the thread of the call. Returning 0 cancels the call (status -20). */
typedef int32_t (*Kv5300IspProgress)(int32_t code, int32_t value, int32_t reserved, void* context);

/* Ordinal 1: the version record. */
KV5300ISP_API const Kv5300IspVersion* Kv5300Isp_Version(void);

/* Ordinal 46: starts a run; clears a cancel request and the last failure left from an earlier run. */
KV5300ISP_API void Kv5300Isp_BeginRun(void);

/* Ordinal 13: useDefaults 1 restores the default options. optionsFile is reserved: the library
 * neither reads nor writes it. */
KV5300ISP_API void Kv5300Isp_SetOptions(int32_t useDefaults, const char* optionsFile);

/* Ordinal 11: opens the port exclusively at baudRate (9600, 19200, 38400, 57600, 115200 or 230400),
 * 8N1, no flow control;
 * with modemReset 1 pulses the controller's reset (DTR) for resetPulseMs with the boot pin (RTS)
 * held and waits bootDelayMs before synchronising (skipped on ports without modem lines);
 * synchronises with the crystal frequency crystalMHz (12.0), turns echo off, checks the part id
 * against modelCode (1023 KV5310, 1024 KV5320) and unlocks. reserved1..3, 4, 5 and block are
 * reserved (the worker passes 0, 0, 0, 0, 115200 and a block of two zero words). */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_Connect(double crystalMHz, int32_t comPort, int32_t baudRate,
                                                       int32_t modelCode, int32_t reserved1, int32_t reserved2,
                                                       int32_t reserved3, int32_t modemReset, int32_t resetPulseMs,
                                                       int32_t bootDelayMs, int32_t reserved4, int32_t reserved5,
                                                       void* block);

/* Ordinal 16: eraseWhat -2 erases exactly the sectors that the HEX file's data touch, ascending;
 * other values are refused (-5). reserved is 0; reportProgress 1 reports code 1 per sector. Bytes that
 * this connection programmed earlier into an erased sector (another file of the run in the same
 * sector) are written again by the next Kv5300Isp_Program and checked by the Kv5300Isp_Verify after it.
 * Only a regular file is read (a FIFO or device is -15), as a stream: a line no record can be, a record
 * giving a byte a second value, or more than 16 MiB without an end record is -11. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_Erase(int32_t eraseWhat, int32_t reserved, int32_t reportProgress,
                                                     Kv5300IspProgress progress, void* context, const char* hexPath);

/* Ordinal 19: programs the HEX file in chunks of at most 4096 bytes staged in RAM (bytes of a
 * chunk that the file does not give are 0xFF). A chunk that is all 0xFF inside sectors that this
 * connection erased is not sent: erased flash reads so already. fixVectors 1 sets the word at 0x14
 * so that the eight vector words sum to 0 when the file covers them. In compare mode (see
 * Kv5300Isp_SetVerifyMode) each chunk is compared in flash with the RAM it was copied from right
 * after its copy, 0x00-0x3F excluded; a difference fails the call (-10) and the detail names the
 * address. Bytes of earlier files that an erase of this connection has cleared since they were
 * programmed go with the file's own, in its chunks. The r… arguments are reserved (0). */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_Program(const char* hexPath, int32_t r1, int32_t r2, int32_t r3,
                                                       int32_t fixVectors, int32_t r5, int32_t r6, int32_t r7,
                                                       int32_t r8, int32_t r9, Kv5300IspProgress progress,
                                                       void* context);

/* Ordinal 20: reads every chunk back and compares it with the file (and with the earlier files'
 * bytes that the Kv5300Isp_Program of this file wrote again), skipping 0x00-0x3F, which the
 * bootloader shows as its own vectors. reportProgress 1 reports code 6 per chunk. In compare mode,
 * after a successful Kv5300Isp_Program of the same file on this connection, it reads nothing back
 * and reports code 6 per chunk from the compares made while programming. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_Verify(const char* hexPath, int32_t reportProgress,
                                                      Kv5300IspProgress progress, void* context);

/* Ordinal 12: closes the port. */
KV5300ISP_API void Kv5300Isp_Disconnect(void);

/* Not in the ordinal table: from any thread, cancels the call in progress (it returns -20) and every
 * later call until the next Kv5300Isp_BeginRun. Async-signal-safe. */
KV5300ISP_API void Kv5300Isp_Cancel(void);

/* Not in the ordinal table: from now on COM comPort (1..4) names the device at path in this process,
 * in place of the platform's mapping; a null or empty path gives the mapping back. Call it before a
 * run, not during one. Returns 1, or -5 for a comPort outside 1..4 or a path of 1000 bytes or more. */
KV5300ISP_API int32_t Kv5300Isp_SetPortPath(int32_t comPort, const char* path);

/* Not in the ordinal table: how Kv5300Isp_Verify checks a file. Neither Kv5300Isp_BeginRun nor
 * Kv5300Isp_SetOptions changes it, so a program sets it once before it starts its runs. Returns 1,
 * or -5 for an unknown mode (the mode then stays as it was). */
#define KV5300ISP_VERIFY_READBACK 0 /* read every chunk back: the default */
#define KV5300ISP_VERIFY_COMPARE 1  /* compare each chunk with M right after its copy */
KV5300ISP_API int32_t Kv5300Isp_SetVerifyMode(int32_t mode);

/* Not in the ordinal table: the result record of the last call that failed (status 1 and an empty
 * detail when none has). For messages after a run: the worker hands on only the status. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_LastFailure(void);

/* Not in the ordinal table: bytes written to and read from the line since the last connect. From any
 * thread, also while a call is moving bytes. */
KV5300ISP_API void Kv5300Isp_LineCounts(uint64_t* written, uint64_t* read);

/* Not in the ordinal table: the connected controller's part id and its bootloader's version (major,
 * minor), for a program that records what it programmed. Call it on the run's thread between a
 * successful Kv5300Isp_Connect and Kv5300Isp_Disconnect: the first call of a connection asks the
 * controller for the version (one command), later ones answer from memory. Status 1, or -7 without a
 * connection or when the line fails, -18 when the controller refuses, -20 cancelled; the outputs are
 * written only on success, and any of them may be null. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_TargetInfo(int32_t* partId, int32_t* bootMajor, int32_t* bootMinor);

/* Not in the ordinal table: whether a controller answers on COM comPort (1..4, named as for
 * Kv5300Isp_Connect) at baudRate right now, without a programming run and without a reset: opens the
 * port on a line of its own, sends one '?' (a controller that answers "Synchronized" is left waiting
 * for '?' again) and, without an answer, checks for a controller left in command mode (CR LF, then
 * J), and closes the port; about 0.1 s for a controller that answers, under 0.5 s for silence. For
 * waiting for a unit and for seeing it gone. Not during a run on the same port (its port is taken:
 * -2), and not from two threads at once. The status of the record: */
#define KV5300ISP_PROBE_ANSWERING 1 /* a controller answers, synchronising or in command mode (or with noise) */
#define KV5300ISP_PROBE_SILENT 2    /* the port is there and nothing answers */
#define KV5300ISP_PROBE_NO_PORT 3   /* there is no such device (a USB adapter not plugged in) */
/* or -2 when the port cannot be opened or set up (held by another program, no rights), -5 for bad
 * arguments, -20 when cancelled (Kv5300Isp_Cancel holds for a probe as for a run). The detail says what
 * answered or why not. Kv5300Isp_LastFailure does not change. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_Probe(int32_t comPort, int32_t baudRate);

/* Not in the ordinal table: Kv5300Isp_Connect (crystal 12.0 MHz) for a controller of either model,
 * which its part id chooses: for looking at a unit whose model is not known. Kv5300Isp_TargetInfo
 * then names the part id. Status as Kv5300Isp_Connect's; -5 for a part id of neither model. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_ConnectAnyModel(int32_t comPort, int32_t baudRate, int32_t modemReset,
                                                               int32_t resetPulseMs, int32_t bootDelayMs);

/* Not in the ordinal table: the blank check of one sector of the connected model (sectors from 0,
 * as in the model's sector map). Status 1 with *blank 1 (blank) or 0 (the detail names the first
 * address that is not); -5 for a sector the model does not have, -7 without a connection or when the
 * line fails, -18 when the controller refuses, -20 cancelled. Changes nothing in flash. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_BlankCheck(int32_t sector, int32_t* blank);

/* Not in the ordinal table: whether flash holds what the HEX file gives, erasing and writing
 * nothing: reads every chunk back and compares the bytes the file gives, except 0x00-0x3F, which the
 * bootloader shows as its own vectors. reportProgress as for Kv5300Isp_Verify (code 6 per chunk).
 * Status 1 when it holds, -17 when it differs (*firstDifference, when not null, is the first address
 * that does), otherwise as Kv5300Isp_Verify. The verify mode does not apply: it always reads back. */
KV5300ISP_API const Kv5300IspResult* Kv5300Isp_CheckFile(const char* hexPath, int32_t reportProgress,
                                                         Kv5300IspProgress progress, void* context,
                                                         uint32_t* firstDifference);

#endif
