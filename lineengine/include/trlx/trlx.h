/* The line engine's C interface: line data for one coupled line of n conductors, created from
 * RLGC data, with its DC, AC and transient elements, their stamps and terminal currents.
 *
 * No function returns a value: results travel through out-parameters. Every array handed out
 * belongs to the engine and stays valid until its element or line data is rebuilt or released.
 * A complex value is two doubles, real part first.
 *
 * Every function taking line data accepts a null pointer, line data whose creation failed and a
 * missing element: it then does nothing, and its queries hand out null pointers (getMinDelay
 * writes 0). */
#ifndef TRLX_TRLX_H
#define TRLX_TRLX_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TRLX_API __attribute__((visibility("default")))
#else
#define TRLX_API
#endif

typedef struct TrlxData TrlxData;

typedef struct TrlxComplex {
    double re;
    double im;
} TrlxComplex;

/* Creators: *message is null on return exactly when the line data is fit for analysis; a text
 * otherwise, in the line data's buffer. A rise time of 0.0 stands for 3e-10 s. Row-pointer
 * matrices are n pointers to n doubles; packed triangles hold (0,0), (1,0), (1,1), (2,0) ...;
 * a table is a point count, frequencies in Hz and one packed triangle per point. */
TRLX_API void createTrlxData(char** message, TrlxData** data, int conductors, double length,
                             const char* path, double riseTime);
TRLX_API void createTrlxDataMat(char** message, TrlxData** data, int conductors, double length,
                                double* const* L, double* const* C, double* const* Ro,
                                double* const* Go, double* const* Rs, double* const* Gd,
                                double riseTime);
TRLX_API void createTrlxDataVec(char** message, TrlxData** data, int conductors, double length,
                                const double* L, const double* C, const double* Ro,
                                const double* Go, const double* Rs, const double* Gd,
                                double riseTime);
/* The tables are borrowed for the life of the line data. */
TRLX_API void createTrlxDataTable(char** message, TrlxData** data, int conductors, double length,
                                  int nL, const double* fL, double* const* tL, int nC,
                                  const double* fC, double* const* tC, int nR, const double* fR,
                                  double* const* tR, int nG, const double* fG, double* const* tG,
                                  int relaxed, double riseTime);
/* When the file cannot be read, *message is a copy to release with free() and *data is left
 * unchanged. */
TRLX_API void createTrlxDataTableFile(char** message, TrlxData** data, int conductors,
                                      double length, const char* path, int relaxed,
                                      double riseTime);
TRLX_API void readRLGC(char** message, double* const* L, double* const* C, double* const* Ro,
                       double* const* Go, double* const* Rs, double* const* Gd, int conductors,
                       const char* path);
TRLX_API void deleteTrlxData(TrlxData* data);
TRLX_API void getTrlxCapacitance(TrlxData* data, double*** table);
/* The line data's current message (a failed creator's, or that of a transient element whose
 * fit was refused), null when there is none. */
TRLX_API void getTrlxMessage(char** message, TrlxData* data);

/* DC element; terminals near conductors 0 ... n-1, near reference n, far conductors
 * n+1 ... 2n, far reference 2n+1. */
TRLX_API void createDcTlElement(TrlxData* data);
TRLX_API void getDcTrlxStamp(double*** stamp, TrlxData* data);
TRLX_API void getDcTrlxCurrent(TrlxData* data, const double* voltages, double** currents);
TRLX_API void deleteDcTlElement(TrlxData* data);

/* AC element; the frequency in Hz. */
TRLX_API void createAcTlElement(TrlxData* data);
TRLX_API void getAcTrlxStamp(TrlxComplex*** stamp, TrlxData* data, double frequency);
TRLX_API void getAcTrlxCurrent(TrlxData* data, const TrlxComplex* voltages, TrlxComplex** currents);
TRLX_API void deleteAcTlElement(TrlxData* data);

/* Transient element; each end's voltages are n + 1 doubles, the conductors then the reference.
 * Per new time point one step with repeat 0 (h from the last accepted point), repeat 1 for a
 * retried earlier time. Each end obeys I = S V - J with S the stamp and J the source. */
TRLX_API void createTranTlElement(TrlxData* data, const double* nearVoltages,
                                  const double* farVoltages);
TRLX_API void createTranTlElementLargeStep(TrlxData* data, const double* nearVoltages,
                                           const double* farVoltages, double largeStep);
TRLX_API void trlxTranStep(TrlxData* data, double time, double step, const double* nearVoltages,
                           const double* farVoltages, int repeat);
TRLX_API void getTranTrlxCurrent(TrlxData* data, double** nearCurrents, double** farCurrents,
                                 const double* nearVoltages, const double* farVoltages);
TRLX_API void getTranTrlxStamp(double*** nearStamp, double*** farStamp, double** nearSource,
                               double** farSource, TrlxData* data);
TRLX_API void deleteTranTlElement(TrlxData* data);
TRLX_API void getMinDelay(double* delay, TrlxData* data);

#ifdef __cplusplus
}
#endif

#endif
