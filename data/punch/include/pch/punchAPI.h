/* Punch file library: a plain C interface to the line-oriented waveform result files.
 *
 * Reading: pchOpenFile(name, PCHAPI_READ) reads the index table; query it with pchGetInfo,
 * pchGetSigList and friends, read waveforms with pchGetSignals or pchGetTimeWindow, release
 * every returned record with the matching pchFree... function, then pchCloseFile.
 * Writing: pchOpenFile(name, PCHAPI_WRITE, encoding) or pchOpenForAppend, then for each
 * analysis pchWriteHeader followed by pchWriteSignal calls (or one pchWritePz), then
 * pchCloseFile, which moves the index table behind the data.
 *
 * Files are named by small integer ids from 1. Results are int codes: 0 success, negative
 * codes for failures, system error numbers for failed writes; pchGetErrorString returns the
 * last error text. Every entry point takes one library-wide lock, so calls from several
 * threads are serialised; a sequence of calls on one file still belongs to one caller.
 */
#pragma once

#include "pch/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Open modes. */
#define PCHAPI_READ 1
#define PCHAPI_WRITE 2
#define PCHAPI_APPEND 3
/* Data encodings. */
#define PCHAPI_TEXT 4
#define PCHAPI_BINARY 5     /* 4-byte IEEE floats */
#define PCHAPI_BINARY_DBL 6 /* 8-byte IEEE doubles */
/* Query wildcards. */
#define PCHAPI_ALL (-99)
#define PCHAPI_END (-999)
/* Configuration flag: print no messages. */
#define PCHAPI_QUIET 100

/* Analysis-type codes. */
#define PCHAPI_AC 1
#define PCHAPI_DISTO 2
#define PCHAPI_NOISE 3
#define PCHAPI_PZ 4
#define PCHAPI_DC 5
#define PCHAPI_TR 6
#define PCHAPI_FOURIER 7
#define PCHAPI_OP 8
#define PCHAPI_MEASURE 9
#define PCHAPI_PSS 10
#define PCHAPI_PAC 11
#define PCHAPI_PXF 12
#define PCHAPI_PNOISE 13
#define PCHAPI_XF 14
#define PCHAPI_STB 15

/* One waveform. Texts are zero-terminated; absent texts are NULL. */
typedef struct sWaveform {
    char* name;
    char* alias;
    char* node1; /* source statement nodes of codes 6 and 10 */
    char* node2;
    int32_t numPts;
    int32_t rerun;
    int32_t modify;
    int32_t analysis;
    double tshift; /* written as "PWL DELAY" */
    double* x;
    double* y;
    char* Yunits;
} sWaveform;

/* One analysis header. The three lists are parallel; sigNames is NULL-terminated and the
 * entries of the other two may be NULL. */
typedef struct sPunchInfo {
    char** sigNames;
    char** sigAliases;
    char** sigYunits;
    char* analysisComment;
    int32_t analysis;
    int32_t rerun;
    int32_t modify;
    int32_t numSigs;
    double temp;
    char* xUnits;
    char* xFunction;
    char* runDate;
    char* runTime;
    char* title;
} sPunchInfo;

/* A list of pole-zero roots. */
typedef struct sPzRoot {
    int32_t num;
    double* real;
    double* imag;
    double* qual;
} sPzRoot;

/* A pole-zero result for pchWritePz. */
typedef struct sPzData {
    sPunchInfo* info;
    char* inputNodes;
    char* outputNodes;
    char* functionType;
    double scaleFactor;
    int32_t auxCount;
    int32_t sigFigs;
    int32_t tpunchFlag;
    double tpunchTime; /* seconds */
    sWaveform* wave1;
    sWaveform* wave2;
    sPunchInfo* waveInfo;
    sPzRoot* poles;
    sPzRoot* zeros;
    sPzRoot* cancelledPoles;
    sPzRoot* cancelledZeros;
} sPzData;

/* Open files. pchOpenFile takes, for modes 2 and 3, an encoding (4, 5 or 6; other values
 * mean 4). Returns the id, or -1 cannot open (also a path that is not a regular file, such as
 * a FIFO; write mode also takes devices like /dev/null), -2 no index table, -3 no analysis,
 * -4 bad index table, -5 unknown mode, -6 another writer (process or id) has the file open.
 * Writing and appending hold the file's cross-process writer lock from open to close. Write
 * mode empties an existing file only once its index file has been created. An append keeps
 * the old index table until the new one is written at close; a failed append (a full disk)
 * cuts the file back to what it was, so it stays readable with its old analyses. */
PCH_API int pchOpenFile(const char* name, int mode, ...);
/* Prepares a file so that the next written analysis has rerun number nextRerun: analyses of
 * that rerun or later are dropped. A missing file, or one whose index lists no analysis and
 * that holds nothing but its banner, is started anew; one that lists no analysis but holds
 * data is refused with -3. Other codes as pchOpenFile. */
PCH_API int pchOpenForAppend(const char* name, int nextRerun, int encoding);
/* Returns 0, the system error number of a failed write or close (also of a write that failed
 * before: data was lost), or -1 for a bad id. */
PCH_API int pchCloseFile(int id);

PCH_API int pchSetConfigurationFlag(int flag);
PCH_API int pchResetConfigurationFlag(int flag);
/* A new copy of the last error text, or NULL when no error has occurred. */
PCH_API char* pchGetErrorString(void);
PCH_API char* pchGetAPIversion(void);
PCH_API void pchPrintAPIversion(void);

/* Writing. Records stay the caller's; absent fields may be filled with new strings. */
PCH_API int pchWriteHeader(int id, sPunchInfo* info);
PCH_API int pchWriteSignal(int id, sWaveform* wave, int digits);
PCH_API int pchWriteSignals(int id, sWaveform** waves, int digits);
PCH_API int pchWritePz(int id, sPzData* pz, int digits);
/* Default y units of a signal name in an analysis; a new text, NULL for an absent name. */
PCH_API char* pchGetYunits(const char* name, int analysis);

/* Header queries. pchGetInfo takes the filters analysis type, rerun, modify, ended by
 * PCHAPI_END; PCHAPI_ALL leaves one free. */
PCH_API sPunchInfo** pchGetInfo(int id, ...);
PCH_API int pchGetNumReruns(int id);
PCH_API int pchGetNumModifies(int id);
PCH_API double pchGetTemp(int id, int rerun, int modify);
PCH_API char* pchGetTitle(int id, int rerun, int modify);
PCH_API int pchGetTotalNumSigs(int id);
PCH_API char** pchGetSigList(int id, int analysisType, int rerun, int modify);
PCH_API char** pchGetSigList2(int id, int analysisType, int rerun, int modify);

/* Waveforms. pchGetSignals takes a name (NULL: all), a header-only flag and the filters of
 * pchGetInfo; pchGetTimeWindow the window start, end and new start, then rerun and modify
 * filters ended by PCHAPI_END. */
PCH_API sWaveform** pchGetSignals(int id, const char* name, int headerOnly, ...);
PCH_API sWaveform** pchGetTimeWindow(int id, const char* name, double start, double end,
                                     double newStart, ...);

/* Release of returned records (0 always). */
PCH_API int pchFreeSigList(char** list);
PCH_API int pchFreePunchInfo(sPunchInfo* info);
PCH_API int pchFreePunchInfoList(sPunchInfo** list);
PCH_API int pchFreeWaveform(sWaveform* wave);
PCH_API int pchFreeWaveformList(sWaveform** list);

/* Diagnostic printing (0, or -1 for an absent record). */
PCH_API int printPunchInfo(sPunchInfo* info);
PCH_API int printWaveform(sWaveform* wave, int digits);
PCH_API int print_info_for_cds_glimmer(sPunchInfo** list);

#ifdef __cplusplus
}
#endif
