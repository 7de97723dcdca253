/* The line engine's C interface used from C: every export once, on a matched lossless line
 * (Z0 = 50 ohm, tau = 5 ns), with the results checked against closed forms. Arguments: the
 * directory of the test data. Exit code 0 when every check holds. */
#include "trlx/trlx.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts the checks that failed. A failed check does not stop the run, so one run reports as many
   problems as it can, and main turns the count into the exit code. */
static int failures = 0;

static void check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

/* The comparison is negated rather than written as a greater-than so that a NaN value fails: NaN
   <= tolerance is false. */
static void checkNear(double value, double expected, double tolerance, const char* what) {
    if (!(fabs(value - expected) <= tolerance)) {
        fprintf(stderr, "failed: %s: %.17g, expected %.17g\n", what, value, expected);
        ++failures;
    }
}

static char path[4096];

/* Returns the one static buffer, which the next call overwrites, so a result must be used before
   another file name is built. */
static const char* dataFile(const char* directory, const char* name) {
    snprintf(path, sizeof path, "%s/%s", directory, name);
    return path;
}

/* A 0 -> 1 V ramp between 1 ns and 2 ns. */
static double ramp(double t) {
    /* For example, t = 1.5e-9 gives 0.5 V; the value holds at 0 before the ramp and at 1 after it. */
    return t <= 1e-9 ? 0.0 : t >= 2e-9 ? 1.0 : (t - 1e-9) / 1e-9;
}

/* Each creator stores a new pointer in data, so the previous line data is deleted before the next
   call. */
static void creators(const char* directory) {
    char* message = NULL;
    TrlxData* data = NULL;
    double l = 2.5e-7, c = 1e-10, zero = 0.0;
    double* rowL[1] = {&l};
    double* rowC[1] = {&c};
    double* rowZ[1] = {&zero};
    double outL = 0, outC = 0, outRo = 0, outGo = 0, outRs = 0, outGd = 0;
    /* Each entry is a 1 x 1 matrix in row-pointer form: an array holding one pointer to one
       double. */
    double* outs[6][1] = {{&outL}, {&outC}, {&outRo}, {&outGo}, {&outRs}, {&outGd}};
    double** table = NULL;

    createTrlxData(&message, &data, 1, 1.0, dataFile(directory, "single_lossless.rlgc"), 0.0);
    check(message == NULL, "createTrlxData");
    getTrlxCapacitance(data, &table);
    /* With one conductor the row sum on the diagonal is C itself, hence 1e-10. */
    check(table != NULL && table[0][0] == 1e-10, "getTrlxCapacitance");
    deleteTrlxData(data);

    createTrlxDataMat(&message, &data, 1, 1.0, rowL, rowC, rowZ, rowZ, rowZ, rowZ, 0.0);
    check(message == NULL, "createTrlxDataMat");
    deleteTrlxData(data);

    createTrlxDataTableFile(&message, &data, 1, 1.0, dataFile(directory, "single_strict.tbl"), 0,
                            0.0);
    check(message == NULL, "createTrlxDataTableFile");
    deleteTrlxData(data);
    /* A creator that cannot read its table file leaves data unchanged, so without this reset data
       would still hold the deleted pointer and the null check below would fail. */
    data = NULL;
    createTrlxDataTableFile(&message, &data, 1, 1.0, dataFile(directory, "missing.tbl"), 0, 0.0);
    check(message != NULL && data == NULL, "createTrlxDataTableFile without a file");
    /* Only this message is a malloc copy that the caller frees; the other creators' messages point
       into the line data's own buffer. */
    free(message);

    {
        double f[2] = {1e6, 1e9};
        double r0 = 1.0, r1 = 2.0, g = 0.0;
        double* lRows[2] = {&l, &l};
        double* cRows[2] = {&c, &c};
        double* rRows[2] = {&r0, &r1};
        double* gRows[2] = {&g, &g};
        createTrlxDataTable(&message, &data, 1, 1.0, 2, f, lRows, 2, f, cRows, 2, f, rRows, 2, f,
                            gRows, 1, 0.0);
        check(message == NULL, "createTrlxDataTable");
        /* The line data borrows f and the row arrays, so it is deleted inside the block, while
           they still exist. */
        deleteTrlxData(data);
    }

    readRLGC(&message, outs[0], outs[1], outs[2], outs[3], outs[4], outs[5], 1,
             dataFile(directory, "single_lossless.rlgc"));
    /* Ro and Go are left out of the comparison because they come back with the model's minimum
       losses applied. */
    check(message == NULL && outL == 2.5e-7 && outC == 1e-10, "readRLGC");

    createTrlxData(&message, &data, 1, 1.0, "", 0.0);
    check(message != NULL && strcmp(message, "Error opening file .") == 0, "empty path");
    {
        char* kept = NULL;
        getTrlxMessage(&kept, data);
        check(kept == message, "getTrlxMessage");
    }
    /* The message lies in this line data's buffer, so both checks on it come before the delete. */
    deleteTrlxData(data);
    deleteTrlxData(NULL);
}

static void elements(void) {
    char* message = NULL;
    TrlxData* data = NULL;
    double l = 2.5e-7, c = 1e-10;
    double** dc = NULL;
    double* dcCurrents = NULL;
    /* The terminal order is near signal, near reference, far signal, far reference. */
    double dcVoltages[4] = {1.0, 0.0, 1.0, 0.0};
    TrlxComplex** ac = NULL;
    TrlxComplex* acCurrents = NULL;
    TrlxComplex acVoltages[4] = {{1.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}};
    double nearV[2] = {0.0, 0.0}, farV[2] = {0.0, 0.0};
    double delay = 0.0;
    int k;

    createTrlxDataVec(&message, &data, 1, 1.0, &l, &c, NULL, NULL, NULL, NULL, 3e-8);
    check(message == NULL, "createTrlxDataVec");

    createDcTlElement(data);
    getDcTrlxStamp(&dc, data);
    check(dc != NULL && dc[0][0] > 0.0 && dc[0][1] == -dc[0][0], "getDcTrlxStamp");
    getDcTrlxCurrent(data, dcVoltages, &dcCurrents);
    /* Equal voltages at both ends: only the tiny loss of a lossless line carries current. */
    check(dcCurrents != NULL && fabs(dcCurrents[0]) < 1e-6, "getDcTrlxCurrent");
    deleteDcTlElement(data);

    createAcTlElement(data);
    /* The stamp query comes before the current query, which works from the last stamp computed. */
    getAcTrlxStamp(&ac, data, 1e6);
    check(ac != NULL && ac[0][0].re > 0.0, "getAcTrlxStamp");
    getAcTrlxCurrent(data, acVoltages, &acCurrents);
    check(acCurrents != NULL, "getAcTrlxCurrent");
    deleteAcTlElement(data);

    getMinDelay(&delay, data);
    /* The delay is length * sqrt(L C) = sqrt(2.5e-7 * 1e-10) = 5e-9 s. */
    check(delay == 5e-9, "getMinDelay");

    createTranTlElementLargeStep(data, nearV, farV, 1e-9);
    createTranTlElement(data, nearV, farV);
    /* 300 steps of 0.05 ns cover 15 ns. The ramp reaches the far end between 6 and 7 ns, and a
       reflection from there would be back at the near end from 11 ns, so a bad match would show
       up. */
    for (k = 1; k <= 300; ++k) {
        double const h = 0.05e-9, t = k * h;
        double** nearStamp = NULL;
        double** farStamp = NULL;
        double* nearJ = NULL;
        double* farJ = NULL;
        double* nearI = NULL;
        double* farI = NULL;
        double const g = 1.0 / 50.0;
        /* The step comes first and still sees the voltages solved in the previous pass; the stamp
           and sources read next belong to time t, and the currents are asked for only once the new
           voltages are solved. */
        trlxTranStep(data, t, h, nearV, farV, 0);
        getTranTrlxStamp(&nearStamp, &farStamp, &nearJ, &farJ, data);
        if (nearStamp == NULL) {
            check(0, "getTranTrlxStamp");
            break;
        }
        /* 50 ohm to the source at the near end, 50 ohm to ground at the far end. */
        nearV[0] = (g * ramp(t) + nearJ[0]) / (nearStamp[0][0] + g);
        /* The node equation is (stamp + g) V = J + g Vs. No source drives this end, so the g Vs
           term drops out. */
        farV[0] = farJ[0] / (farStamp[0][0] + g);
        checkNear(nearV[0], 0.5 * ramp(t), 1e-9, "near end");
        /* The matched line passes on half the source voltage 5 ns late, lowered by the tiny
           minimum loss. At t = 6.5 ns, ramp(1.5 ns) = 0.5, so about 0.25 V is expected. */
        checkNear(farV[0], 0.5 * exp(-1e-7) * ramp(t - 5e-9), 1e-9, "far end");
        getTranTrlxCurrent(data, &nearI, &farI, nearV, farV);
        /* The current into the line must equal the current through the 50 ohm source resistor. */
        checkNear(nearI[0], (ramp(t) - nearV[0]) * g, 1e-12, "near current");
        check(nearI[1] == -nearI[0], "reference current");
    }
    deleteTranTlElement(data);
    deleteTrlxData(data);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <test data directory>\n", argv[0]);
        return 2;
    }
    creators(argv[1]);
    elements();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}
