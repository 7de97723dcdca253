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

PCH_API extern char dp_BUF[DP_BUFSIZE];   /* one line without its end, NUL-terminated */
PCH_API extern int dp_BUFindex;           /* scan position in dp_BUF */
PCH_API extern char dp_field[DP_BUFSIZE]; /* result of dp_nxfield and dp_nxsignal */
PCH_API extern int dp_eolnflag;
PCH_API extern int dp_eofflag;
PCH_API extern int dp_argflag;
PCH_API extern int dp_skipcomments;
PCH_API extern int dp_INchar;
PCH_API extern int dp_error;
PCH_API extern int reverse_bytes;

/* Lines and fields longer than DP_BUFSIZE - 1 characters are cut to that length. */
PCH_API void dp_BUFreadLine(FILE* f);
PCH_API void dp_BUFinit(FILE* f);
PCH_API char* dp_nxfield(FILE* f);
PCH_API char* dp_nxsignal(FILE* f);
PCH_API char* dp_nxString(FILE* f);
PCH_API char dp_nxchar(void);
/* New copies (release with free); NULL when no memory is left (dp_error is then set). */
PCH_API char* dp_nxLine(FILE* f);
PCH_API char* dp_BUFcpStr(void);
PCH_API char* dp_NEWstr(const char* s);
PCH_API char* dp_STRappend(const char* a, const char* b);
PCH_API char* dp_BUFsubName(const char* a, const char* b);
PCH_API int64_t dp_BUFmark(FILE* f);
PCH_API void dp_BUFrestore(FILE* f);

/* Binary values; the readers set dp_eolnflag when they meet the all-ones end marker (or the
 * end of the file). */
PCH_API double BINrdFLT(FILE* f);
PCH_API double BINrdDBL(FILE* f);
/* Zero, not-a-number and magnitudes below the least normal float give 0; values beyond the
 * float range give the largest float of their sign and are counted (the signal writer reports
 * the count once per signal). */
PCH_API float DBLtoFLT(double value);
PCH_API void BINprFLT(double value, FILE* f);
PCH_API void BINprDBL(double value, FILE* f);
PCH_API void BINprINT(int32_t value, FILE* f);
PCH_API void BINprSTR(const char* s, FILE* f);

#ifdef __cplusplus
}
#endif
