/*
 * Prints the records of a punch file as readable text on the context's stream. print_all walks
 * reruns, then their modifies, and passes each list or record to the printer for its kind; those
 * printers also work on their own for a single record. Each gets the rerun and modify along with
 * the record, because the heading with the analysis context is built from them. Nothing is changed
 * in the records.
 */
#include "listings.h"

#include "context.h"

namespace punchcmp {

namespace {

void analysis_line(context& cx, int code, RERUNform* rerun, MODIFYform* modify) {
    cx.print("      analysis = %s,  rerun = %d,  modify = %d,  temp = %g\n", analysis_label(code),
             rerun->number, modify->number, modify->temperature);
}

// A kind other than the three named ones is shown as NODE.
char const* kind_keyword(int kind) {
    switch (kind) {
    case et_internal:
        return "INTERNAL";
    case et_inductor:
        return "IND";
    case et_capacitor:
        return "CAP";
    default:
        return "NODE";
    }
}

// The heading is printed even for an empty list, so each of the four groups of a pole-zero record
// shows up in the listing.
void roots(context& cx, char const* heading, TRI const* list) {
    cx.print("%s", heading);
    for (TRI const* t = list; t != nullptr; t = t->next) {
        cx.print("          mag = %19.12E,  phase = %19.12E,  Q = %19.12E \n", t->magnitude,
                 t->phase, t->q);
    }
}

} // namespace

// The caller supplies the analysis code for the heading, so one printer serves the initial
// conditions and the operating point alike.
void print_isoln(context& cx, RERUNform* rerun, MODIFYform* modify, Isoln* values, int code) {
    analysis_line(cx, code, rerun, modify);
    for (Isoln const* v = values; v != nullptr; v = v->next) {
        cx.print("      Name = %s   val = %19.12E", v->name, v->value);
        if (v->yunits != nullptr) {
            cx.print(", yunits = %s", v->yunits);
        }
        cx.print("\n");
    }
    cx.print("\n\n");
}

void print_tpsoln(context& cx, RERUNform* rerun, MODIFYform* modify, TPsoln* block) {
    analysis_line(cx, block->type, rerun, modify);
    cx.print("  time point solution at time = ");
    // A time of exactly -1.0 stands for a block without a known time.
    if (block->time == -1.0) {
        cx.print("UNKNOWN\n");
    } else {
        cx.print("%g\n", block->time);
    }
    for (Isoln const* v = block->values; v != nullptr; v = v->next) {
        cx.print("      Name = %s   val = %19.12E   type=%s\n", v->name, v->value,
                 kind_keyword(v->kind));
    }
    cx.print("\n\n");
}

// The summary comes first and optional texts are left out when null, so the number of lines varies
// between waveforms.
void print_wform(context& cx, RERUNform* rerun, MODIFYform* modify, Wform* w) {
    analysis_line(cx, w->type, rerun, modify);
    if (rerun->title != nullptr) {
        cx.print("      TITLE = %s\n", rerun->title);
    }
    cx.print("        waveform = %s\n", w->name);
    cx.print("        xmin=%19.12E,  xmax=%19.12E\n", w->xmin, w->xmax);
    cx.print("        ymin=%19.12E,  ymax=%19.12E\n", w->ymin, w->ymax);
    cx.print("        tshift=%19.12E,  numpts=%d,  format=%d\n", w->tshift, w->numpts, w->format);
    if (w->xunits != nullptr) {
        cx.print("        xunits=%s\n", w->xunits);
    }
    if (w->yunits != nullptr) {
        cx.print("        yunits=%s\n", w->yunits);
    }
    // Without a points array only the summary is printed, even if numpts is above zero; with one,
    // numpts must not exceed its length.
    if (w->points != nullptr) {
        for (int i = 0; i < w->numpts; ++i) {
            cx.print("          x = %19.12E   val = %19.12E \n", w->points[i].x, w->points[i].y);
        }
    }
    cx.print("\n\n");
}

void print_pzform(context& cx, RERUNform* rerun, MODIFYform* modify, PZform* p) {
    cx.print("        pole-zero results\n");
    cx.print("      analysis = PZ,  rerun = %d,  modify = %d,  temp = %g\n", rerun->number,
             modify->number, modify->temperature);
    // Zero means that no force time is shown, so a force time of exactly 0 cannot be told from
    // none.
    if (p->tpunch != 0.0) {
        cx.print("      Transient Force time = %19.12E\n", p->tpunch);
    }
    if (rerun->title != nullptr) {
        cx.print("      TITLE = %s\n", rerun->title);
    }
    cx.print("        iport=%s,  oport=%s\n", p->iport, p->oport);
    // Only type 1 is shown as VOL; any other value comes out as CUR.
    cx.print("        pztype=%s,  pzval=%19.12E\n", p->pztype == 1 ? "VOL" : "CUR", p->pzval);
    roots(cx, "        significant poles:\n", p->sig_poles);
    roots(cx, "        significant zeros:\n", p->sig_zeros);
    roots(cx, "        cancelled poles:\n", p->canc_poles);
    roots(cx, "        cancelled zeros:\n", p->canc_zeros);
    cx.print("\n\n");
}

// The order is fixed by kind and not by the place in the file: initial conditions, forced time
// point solutions, operating point, waveforms, then pole-zero results. Within a kind the list
// order is kept.
void print_all(context& cx, PF* pf) {
    cx.print("punch file: %s\n", pf->name);
    for (RERUNform* r = pf->reruns; r != nullptr; r = r->next) {
        cx.print("  rerun %d\n", r->number);
        for (MODIFYform* m = r->modifies; m != nullptr; m = m->next) {
            cx.print("    modify %d  (rerun %d)\n", m->number, r->number);
            // The null tests matter because print_isoln writes its heading even for an empty list.
            // inop and op are both listed under et_op, so their headings carry the same analysis
            // label.
            if (m->inop != nullptr) {
                print_isoln(cx, r, m, m->inop, et_op);
            }
            if (m->intr != nullptr) {
                print_isoln(cx, r, m, m->intr, et_tr);
            }
            if (m->inpss != nullptr) {
                print_isoln(cx, r, m, m->inpss, et_pss);
            }
            // indc holds two lists of values, printed one after the other as separate DC listings;
            // the test also guards the access to its members.
            if (m->indc != nullptr) {
                print_isoln(cx, r, m, m->indc->first, et_dc);
                print_isoln(cx, r, m, m->indc->second, et_dc);
            }
            // The blocks are linked lists, so an empty one prints nothing and needs no test of its
            // own. The heading takes its analysis from each block's type, not from the list it
            // hangs in.
            for (TPsoln* t = m->tr_force; t != nullptr; t = t->next) {
                print_tpsoln(cx, r, m, t);
            }
            for (TPsoln* t = m->pss_force; t != nullptr; t = t->next) {
                print_tpsoln(cx, r, m, t);
            }
            if (m->op != nullptr) {
                print_isoln(cx, r, m, m->op, et_op);
            }
            for (Wform* w = m->waveforms; w != nullptr; w = w->next) {
                print_wform(cx, r, m, w);
            }
            for (PZform* p = m->pz; p != nullptr; p = p->next) {
                print_pzform(cx, r, m, p);
            }
        }
    }
}

} // namespace punchcmp
