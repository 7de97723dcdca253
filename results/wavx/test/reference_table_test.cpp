// References, multiplots and tables: paths resolved from the file's root, chains followed and
// loops ended, targets removed under a kept pointer, the plot kind a multiplot fixes, and a
// table's cells, headers and references through files reopened in all three forms.
#include "wavx_test_support.h"

#include "wavxapi/context_dc.h"
#include "wavxapi/context_multiplot.h"
#include "wavxapi/context_reference.h"
#include "wavxapi/context_table.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context;
using wavxapi::context_multiplot;
using wavxapi::context_reference;
using wavxapi::context_table;
using wavxapi::data;
using wavxapi::wavxfile;

// Builds small trees of contexts, in memory or in scratch files, and checks where references,
// multiplots and tables lead. A reference holds a path of names, not a pointer given by the
// caller, so the tests change the tree between lookups and expect the answer to follow. Multiplots
// and table cells keep their references in a child context named "References", which the tests
// open to count and follow them. The file tests write inside a block so that the writer is gone
// before the same path is opened again. The path helper asks for a copy because its names end with
// the call.
wavxapi::data_vector_string* path_of(std::vector<std::string> names) {
    return new wavxapi::data_vector_string(static_cast<std::uint32_t>(names.size()), names.data(),
                                           data::method_copy);
}

// The parent only decides where the reference is stored. The path is still spelt from the file's
// root, so a reference inside "box" that shows "box" is given {"box"}. The path is set after
// creation and need not lead anywhere yet.
context_reference* new_reference(context* parent, std::string const& name,
                                 std::vector<std::string> path) {
    auto* ref = dynamic_cast<context_reference*>(parent->obtain_context("reference", name, ""));
    EXPECT_NE(ref, nullptr);
    ref->set_hierarchy(path_of(std::move(path)));
    return ref;
}

TEST(wavx_reference, paths_resolve_from_the_root_of_the_file) {
    wavxfile f;
    context* a = f.obtain_context("set", "a", "");
    context* dc = a->obtain_context("dc", "dc", "");
    // An empty path takes no step from the root, so the file itself is the target.
    EXPECT_EQ(new_reference(&f, "root", {})->dereference(), &f);
    context_reference* ref = new_reference(&f, "r", {"a", "dc"});
    EXPECT_EQ(ref->dereference(), dc);
    EXPECT_EQ(ref->get_target_context(), dc);
    // Not there yet: tried again on the next call.
    context_reference* later = new_reference(&f, "later", {"a", "b"});
    EXPECT_EQ(later->dereference(), nullptr);
    context* b = a->obtain_context("set", "b", "");
    EXPECT_EQ(later->dereference(), b);
    // Outside a file nothing resolves.
    context loose("loose");
    // The empty path that gave the file above gives null here: without a file there is no root to
    // start from.
    EXPECT_EQ(new_reference(&loose, "r", {})->dereference(), nullptr);
}

TEST(wavx_reference, chains_are_followed_and_loops_end) {
    wavxfile f;
    context* tran = f.obtain_context("transient", "tran", "");
    context_reference* first = new_reference(&f, "first", {"second"});
    context_reference* second = new_reference(&f, "second", {"tran"});
    // dereference takes one step and may return another reference; get_target_context goes on
    // until it reaches something that is not one. Here the first stops at "second" and the other
    // ends at "tran".
    EXPECT_EQ(first->dereference(), second);
    EXPECT_EQ(first->get_target_context(), tran);
    EXPECT_EQ(second->get_target_context(), tran);
    // A multiplot given the first reference plots transients from then on.
    auto* plot = dynamic_cast<context_multiplot*>(f.obtain_context("multiplot", "m", ""));
    plot->add_reference("via references", first->get_hierarchy_position());
    EXPECT_EQ(plot->get_prop_string("PlotContext"), "transient");

    // The loop x, y, z, x closes only with the third reference. That works because paths are
    // looked up when asked for, not when set.
    context_reference* x = new_reference(&f, "x", {"y"});
    new_reference(&f, "y", {"z"});
    new_reference(&f, "z", {"x"});
    EXPECT_EQ(x->get_target_context(), nullptr);
    context_reference* self = new_reference(&f, "self", {"self"});
    EXPECT_EQ(self->get_target_context(), nullptr);
    // A reference inside what it shows prints that once.
    context_reference* up = new_reference(f.obtain_context("set", "box", ""), "up", {"box"});
    std::string const out = printed([&] { up->debug(""); });
    // rfind with position 0 can match only at the start, so this tests the first line of the
    // output.
    EXPECT_EQ(out.rfind("Context Reference [up] - \n", 0), 0u);
    EXPECT_NE(out.find("    Reference to [box]\n"), std::string::npos);
    // Many references that show the root print each other once, not in every order.
    for (int k = 0; k < 12; ++k) {
        // Each of these shows the root, which holds all twelve. Printing every order of them would
        // mean 12! = 479001600 sequences, hence the bound on the size of the output below.
        new_reference(&f, "all" + std::to_string(k), {});
    }
    std::size_t const lines = printed([&] { f.debug(""); }).size();
    EXPECT_LT(lines, 200000u);
    std::string const bad = printed([&] { new_reference(&f, "bad", {"none"})->debug(""); });
    EXPECT_NE(bad.find("\n    Bad reference\n"), std::string::npos);
}

TEST(wavx_reference, a_removed_target_is_looked_up_again_never_used) {
    wavxfile f;
    f.obtain_context("set", "a", "")->obtain_context("dc", "dc", "");
    context_reference* ref = new_reference(&f, "r", {"a", "dc"});
    context_reference* via = new_reference(&f, "via", {"r"});
    // Resolves the whole chain before the removal. Without this call the lookups below would be
    // the first ones and would not show that a pointer kept from earlier is dropped.
    ASSERT_NE(via->get_target_context(), nullptr);
    f.contexts.at("a")->remove_context("dc"); // the kept pointers now name freed memory
    EXPECT_EQ(ref->dereference(), nullptr);
    EXPECT_EQ(ref->get_target_context(), nullptr);
    EXPECT_EQ(via->get_target_context(), nullptr);
    context* again = f.contexts.at("a")->obtain_context("dc", "dc", "");
    // "via" names only "r", yet it finds the new object, so both links of the chain are looked up
    // afresh.
    EXPECT_EQ(via->get_target_context(), again);
    // A whole branch removed, and a child replaced under its name.
    f.remove_context("a");
    EXPECT_EQ(via->get_target_context(), nullptr);
    context* a2 = f.obtain_context("set", "a", "");
    auto* dc2 = new wavxapi::context_dc("dc", "");
    a2->add_context(dc2);
    EXPECT_EQ(ref->get_target_context(), dc2);
    // Same name as dc2, which is replaced and must not be used after this line. The check
    // therefore goes by title: dc2 had an empty one.
    a2->add_context(new wavxapi::context_dc("dc", "replacement"));
    EXPECT_EQ(ref->get_target_context()->title, "replacement");
}

TEST(wavx_multiplot, the_first_reference_fixes_the_plot_kind) {
    wavxfile f;
    context* dc1 = f.obtain_context("dc", "dc1", "");
    context* dc2 = f.obtain_context("dc", "dc2", "");
    context* other = f.obtain_context("table", "t", "");
    auto* plot = dynamic_cast<context_multiplot*>(f.obtain_context("multiplot", "m", ""));
    ASSERT_NE(plot, nullptr);
    plot->add_reference(dc1);
    EXPECT_EQ(plot->get_prop_string("PlotContext"), "dc");
    plot->add_reference("second", dc2);
    plot->add_reference(other);                     // refused before a reference is made
    plot->add_reference("by path", path_of({"t"})); // made, then removed again
    context* refs = plot->contexts.at("References");
    // Four references were offered and two remain: the table was turned away both as a context and
    // by path.
    ASSERT_EQ(refs->contexts.size(), 2u);
    for (auto& [id, ref] : refs->contexts) {
        // The identifiers are generated, so only their prefix is checked; the caller's text
        // becomes the title.
        EXPECT_EQ(id.rfind("wavx", 0), 0u);
        EXPECT_EQ(dynamic_cast<context_reference*>(ref)->get_target_context()->get_context_type(),
                  "dc");
    }
    std::string const out = printed([&] { plot->debug(""); });
    EXPECT_NE(out.find("Context Multiplot [m] - \n"), std::string::npos);
    EXPECT_NE(out.find("  plot context: [dc]\n"), std::string::npos);
    EXPECT_NE(out.find("  ref: dc1\n"), std::string::npos); // untitled: its identifier
    EXPECT_NE(out.find("  ref: second\n"), std::string::npos);
}

TEST(wavx_multiplot, references_read_back_and_resolve_after_reopening) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("m.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            context* dc = f.obtain_context("set", "runs", "")->obtain_context("dc", "dc", "");
            auto* plot = dynamic_cast<context_multiplot*>(f.obtain_context("multiplot", "m", ""));
            plot->add_reference("the dc", dc);
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* plot = dynamic_cast<context_multiplot*>(f.contexts.at("m"));
        ASSERT_NE(plot, nullptr);
        EXPECT_EQ(plot->get_prop_string("PlotContext"), "dc");
        // The generated identifier is not known here, so the single entry is taken from the front
        // of the map.
        context* ref = plot->contexts.at("References")->contexts.begin()->second;
        EXPECT_EQ(ref->title, "the dc");
        auto* reference = dynamic_cast<context_reference*>(ref);
        ASSERT_NE(reference, nullptr);
        // The target must be the object of the reopened file: the writer's contexts are gone, so
        // only the stored path can lead to it.
        EXPECT_EQ(reference->get_target_context(), f.contexts.at("runs")->contexts.at("dc"));
    }
}

TEST(wavx_table, cells_headers_and_sizes) {
    context_table t("t", "");
    EXPECT_EQ(t.get_num_rows(), 0u);
    t.set_hover_value(0, 0, "lost"); // no "Display": a 0 x 0 hover table, nothing stored
    EXPECT_EQ(t.get_hover_value(0, 0), "");
    // Drops the 0 x 0 hover table. Tables are not resized, so if it stayed, the hover text set
    // further down would find no cell; once removed, a new one is made with the 2 x 3 size of
    // "Display".
    t.remove_data("Hover");
    t.set_dimensions(2, 3);
    t.set_dimensions(5, 5); // never resized
    EXPECT_EQ(t.get_num_rows(), 2u);
    EXPECT_EQ(t.get_num_cols(), 3u);
    t.set_display_value(1, 2, "x");
    auto* display = dynamic_cast<wavxapi::data_table_string*>(t.data_items.at("Display"));
    // Cells lie row by row: row 1, column 2 of three columns is 1 * 3 + 2 = 5.
    EXPECT_EQ(display->block[5], "x");
    // Row 2 of a 2 x 3 table would be index 6, one past the six cells.
    t.set_display_value(2, 0, "outside"); // ignored, never written past the block
    // Column 3 has to be checked on its own: 0 * 3 + 3 = 3 lies inside the block but is the cell
    // at row 1, column 0.
    t.set_display_value(0, 3, "outside");
    EXPECT_EQ(t.get_display_value(7, 7), "");
    EXPECT_EQ(t.get_sort_value(1, 2), "x"); // no "Sort": the display text
    t.set_sort_value(1, 2, "0001");
    EXPECT_EQ(t.get_sort_value(1, 2), "0001");
    EXPECT_EQ(t.get_sort_value(0, 0), "");
    t.set_hover_value(1, 1, "h");
    auto* hover = dynamic_cast<wavxapi::data_table_string*>(t.data_items.at("Hover"));
    EXPECT_EQ(hover->rows, 2u);
    EXPECT_EQ(hover->columns, 3u);
    EXPECT_EQ(t.get_col_header(4), "");
    // Column 4 is beyond the three columns, yet its property list is there: headers are not bound
    // by the table's size.
    ASSERT_NE(t.get_col_header_proplist(4), nullptr);
    t.set_col_header(0, "Time");
    EXPECT_EQ(t.get_col_header(0), "Time");
    t.set_row_header_hover_value(1, "row hover");
    EXPECT_EQ(t.get_prop_string("RowHeaderHovers"), "Y");
    // Puts a plain string where the column headers were kept, so the printing at the end of the
    // test also meets a table whose "ColHeaders" is not a list.
    t.prop_set_val<std::string, wavxapi::prop::prop_string>("ColHeaders", "scalar");
    context_table u("u", "");
    u.prop_set_val<std::string, wavxapi::prop::prop_string>("ColHeaders", "scalar");
    EXPECT_EQ(u.get_col_header_proplist(0), nullptr);
    u.set_col_header_hover_value(0, "h"); // no hover kept, the flag still set
    EXPECT_EQ(u.get_prop_string("ColHeaderHovers"), "Y");
    // Two references of one cell get two identifiers.
    t.add_reference(0, 1, "a", path_of({"x"}));
    t.add_reference(0, 1, "b", path_of({"y"}));
    EXPECT_EQ(t.get_cell(0, 1)->contexts.at("References")->contexts.size(), 2u);
    EXPECT_EQ(t.get_prop_string("HasReferences"), "Y");
    std::string const out = printed([&] { t.debug(""); });
    EXPECT_EQ(out.rfind("Context table [t] - \n", 0), 0u);
}

TEST(wavx_table, a_table_reads_back_in_every_form) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("t.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            f.obtain_context("dc", "run", "");
            auto* t = dynamic_cast<context_table*>(f.obtain_context("table", "t", "T"));
            ASSERT_NE(t, nullptr);
            t->set_dimensions(2, 2);
            t->set_display_value(0, 0, "1.5k");
            t->set_display_value(1, 1, "two words");
            t->set_sort_value(0, 0, "1500");
            t->set_hover_value(1, 1, "hover");
            t->set_col_header(1, "Value");
            t->set_row_header(0, "first");
            t->add_reference(1, 0, "the run", path_of({"run"}));
            // Writes the table while the file stays open, so the change below reaches a table that
            // is already stored.
            t->commit();
            // A cell changed after its table was written keeps the other cells.
            t->set_display_value(0, 1, "late");
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* t = dynamic_cast<context_table*>(f.contexts.at("t"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->get_num_rows(), 2u);
        EXPECT_EQ(t->get_display_value(0, 0), "1.5k");
        EXPECT_EQ(t->get_display_value(0, 1), "late");
        EXPECT_EQ(t->get_display_value(1, 1), "two words");
        EXPECT_EQ(t->get_sort_value(0, 0), "1500");
        // "Sort" exists in this table, but this cell was never given a sort value, so its display
        // text is returned. The fallback works cell by cell, not only when the whole sort table is
        // absent.
        EXPECT_EQ(t->get_sort_value(1, 1), "two words");
        EXPECT_EQ(t->get_hover_value(1, 1), "hover");
        EXPECT_EQ(t->get_col_header(1), "Value");
        EXPECT_EQ(t->get_row_header(0), "first");
        // The reference belongs to the cell at row 1, column 0, which has its own "References"
        // context; this shows that cells with their children are read back too.
        context* refs = t->get_cell(1, 0)->contexts.at("References");
        auto* ref = dynamic_cast<context_reference*>(refs->contexts.begin()->second);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->get_target_context(), f.contexts.at("run"));
    }
}

} // namespace
