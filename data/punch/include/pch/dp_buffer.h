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

#ifdef PCH_COMPARER_VARIANT
/* The punch comparer compiles the line reader into itself (line_reader.cpp with this switch):
 * there its names are C++ names in namespace pch_comparer, so that a program holding both never
 * mixes its state with the library's. */
#define PCH_SCANNER_API
#define PCH_SCANNER_BEGIN namespace pch_comparer {
#define PCH_SCANNER_END }
#else
#define PCH_SCANNER_API PCH_API
#ifdef __cplusplus
#define PCH_SCANNER_BEGIN extern "C" {
#define PCH_SCANNER_END }
#else
#define PCH_SCANNER_BEGIN
#define PCH_SCANNER_END
#endif
#endif

#define DP_BUFSIZE 4096

PCH_SCANNER_BEGIN

PCH_SCANNER_API extern char dp_BUF[DP_BUFSIZE];   /* one line without its end, NUL-terminated */
PCH_SCANNER_API extern int dp_BUFindex;           /* scan position in dp_BUF */
PCH_SCANNER_API extern char dp_field[DP_BUFSIZE]; /* result of dp_nxfield and dp_nxsignal */
PCH_SCANNER_API extern int dp_eolnflag;
PCH_SCANNER_API extern int dp_eofflag;
PCH_SCANNER_API extern int dp_argflag;
PCH_SCANNER_API extern int dp_skipcomments;
PCH_SCANNER_API extern int dp_INchar;
PCH_SCANNER_API extern int reverse_bytes;

/* Lines and fields longer than DP_BUFSIZE - 1 characters are cut to that length. */
PCH_SCANNER_API void dp_BUFreadLine(FILE* f);
PCH_SCANNER_API void dp_BUFinit(FILE* f);
PCH_SCANNER_API char* dp_nxfield(FILE* f);
PCH_SCANNER_API char* dp_nxsignal(FILE* f);
PCH_SCANNER_API char* dp_nxString(FILE* f);
PCH_SCANNER_API char dp_nxchar(void);
/* dp_BUFmark returns the file offset where the current line begins. */
PCH_SCANNER_API int64_t dp_BUFmark(FILE* f);
PCH_SCANNER_API void dp_BUFrestore(FILE* f);

/* Binary values; the readers set dp_eolnflag when they meet the all-ones end marker (or the
 * end of the file). */
#ifdef PCH_COMPARER_VARIANT
/* The punch comparer's build: format 3 (BINARY_DBL) reads as BINrdDBL, any other a float. */
double BINrdFLT(FILE* f, int format);
#else
PCH_SCANNER_API double BINrdFLT(FILE* f);
#endif
PCH_SCANNER_API double BINrdDBL(FILE* f);

#ifndef PCH_COMPARER_VARIANT
PCH_SCANNER_API extern int dp_error;
/* New copies (release with free); NULL when no memory is left (dp_error is then set). */
PCH_SCANNER_API char* dp_nxLine(FILE* f);
PCH_SCANNER_API char* dp_BUFcpStr(void);
PCH_SCANNER_API char* dp_NEWstr(const char* s);
PCH_SCANNER_API char* dp_STRappend(const char* a, const char* b);
PCH_SCANNER_API char* dp_BUFsubName(const char* a, const char* b);

/* Zero, not-a-number and magnitudes below the least normal float give 0; values beyond the
 * float range give the largest float of their sign and are counted (the signal writer reports
 * the count once per signal). */
PCH_SCANNER_API float DBLtoFLT(double value);
PCH_SCANNER_API void BINprFLT(double value, FILE* f);
PCH_SCANNER_API void BINprDBL(double value, FILE* f);
PCH_SCANNER_API void BINprINT(int32_t value, FILE* f);
PCH_SCANNER_API void BINprSTR(const char* s, FILE* f);
#endif

PCH_SCANNER_END
