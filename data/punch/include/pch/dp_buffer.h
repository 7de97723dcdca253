/* Statement scanner and binary value coders of the punch library.
 *
 * The scanner keeps one line of a file in a library-wide buffer: dp_BUFinit positions it at a
 * statement, then dp_nxString, dp_nxsignal and dp_nxfield hand out its names, signal tokens
 * and upper-cased fields, following "+" continuation lines and "&" joins; dp_eolnflag tells
 * when the statement has ended. The state is shared by every file: one scan at a time.
 * The coders read and write 4- and 8-byte IEEE values in the byte order set by reverse_bytes
 * (1: most significant byte first).
 */
#pragma once

#include "pch/punchAPI.h"

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DP_BUFSIZE 4096

PCHAPI_EXPORT extern char dp_BUF[DP_BUFSIZE];   /* one line without its end, NUL-terminated */
PCHAPI_EXPORT extern int dp_BUFindex;           /* scan position in dp_BUF */
PCHAPI_EXPORT extern char dp_field[DP_BUFSIZE]; /* result of dp_nxfield and dp_nxsignal */
PCHAPI_EXPORT extern int dp_eolnflag;
PCHAPI_EXPORT extern int dp_eofflag;
PCHAPI_EXPORT extern int dp_argflag;
PCHAPI_EXPORT extern int dp_skipcomments;
PCHAPI_EXPORT extern int dp_INchar;
PCHAPI_EXPORT extern int dp_error;
PCHAPI_EXPORT extern int reverse_bytes;

/* Lines and fields longer than DP_BUFSIZE - 1 characters are cut to that length. */
PCHAPI_EXPORT void dp_BUFreadLine(FILE* f);
PCHAPI_EXPORT void dp_BUFinit(FILE* f);
PCHAPI_EXPORT char* dp_nxfield(FILE* f);
PCHAPI_EXPORT char* dp_nxsignal(FILE* f);
PCHAPI_EXPORT char* dp_nxString(FILE* f);
PCHAPI_EXPORT char dp_nxchar(void);
/* New copies (release with free); NULL when no memory is left (dp_error is then set). */
PCHAPI_EXPORT char* dp_nxLine(FILE* f);
PCHAPI_EXPORT char* dp_BUFcpStr(void);
PCHAPI_EXPORT char* dp_NEWstr(const char* s);
PCHAPI_EXPORT char* dp_STRappend(const char* a, const char* b);
PCHAPI_EXPORT char* dp_BUFsubName(const char* a, const char* b);
PCHAPI_EXPORT int64_t dp_BUFmark(FILE* f);
PCHAPI_EXPORT void dp_BUFrestore(FILE* f);

/* Binary values; the readers set dp_eolnflag when they meet the all-ones end marker (or the
 * end of the file). */
PCHAPI_EXPORT double BINrdFLT(FILE* f);
PCHAPI_EXPORT double BINrdDBL(FILE* f);
/* Zero, not-a-number and magnitudes below the least normal float give 0; values beyond the
 * float range give the largest float of their sign and are counted (the signal writer reports
 * the count once per signal). */
PCHAPI_EXPORT float DBLtoFLT(double value);
PCHAPI_EXPORT void BINprFLT(double value, FILE* f);
PCHAPI_EXPORT void BINprDBL(double value, FILE* f);
PCHAPI_EXPORT void BINprINT(int32_t value, FILE* f);
PCHAPI_EXPORT void BINprSTR(const char* s, FILE* f);

#ifdef __cplusplus
}
#endif
