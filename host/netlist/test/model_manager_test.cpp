/*
 * Tests a manager that files simulation models under records and hands out name suffixes, and a
 * function that rewrites scaled numbers with exponents. Each manager test registers instances in a
 * fixed order and then reads the records back by index, key, or model and designator. Order
 * matters because record indexes and suffix numbers follow the order of registration. The lookup
 * mode is a static flag shared by all managers, so the test that switches it also puts it back.
 */
#include <lumenta/netlist/model_manager.h>
#include <lumenta/netlist/model_params.h>

#include <host/sdk/design_model.h>
#include <host/sdk/part_properties.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lumenta::TModelData;
using lumenta::TModelManager;

// A part whose managed identity hangs on the vault argument. Built from a designator alone, it
// reports empty vault, item and revision ids, which is how the tests model an unmanaged part.
class fake_part : public host::sdk::IPart, public host::sdk::IPartProperties {
public:
    explicit fake_part(std::string designator, std::string vault = {})
        : designator_(std::move(designator)), vault_(std::move(vault)) {}
    std::string DM_PhysicalDesignator() const override { return designator_; }
    std::vector<std::shared_ptr<host::sdk::INetItem>> DM_Pins() const override { return {}; }
    std::string DM_VaultGUID() const override { return vault_; }
    std::string DM_ItemGUID() const override { return vault_.empty() ? "" : "item"; }
    std::string DM_RevisionGUID() const override { return vault_.empty() ? "" : "rev"; }
    std::string DM_SourceLibraryName() const override { return "parts.IntLib"; }

private:
    std::string designator_;
    std::string vault_;
};

TEST(ModelManager, SharesRecordsByFileAndModelAndNumbersParameterSets) {
    struct registration {
        char const* designator;
        char const* model;
        char const* file;
        char const* params;
        int record;         // index of the record it must get
        char const* suffix; // of that record
    };
    // Registered in this order into one manager.
    registration const rows[] = {
        // two resistors naming the same model in the same file share one record
        {"R1", "RMOD", "a.lib", "", 0, ""},
        {"R2", "rmod", "A.LIB", "", 0, ""},
        // the same model from another file is another record
        {"R3", "RMOD", "b.lib", "", 1, ""},
        // a digital gate with all-typical timing shares like a model without parameters
        {"A1", "NAND", "d.lib", "MNTYMX=\"\"", 2, ""},
        {"A2", "NAND", "d.lib", "mntymx=\"\"", 2, ""},
        // parameters make a record of their own, numbered over the run
        {"A3", "NAND", "d.lib", "MNTYMX=\"TP=0\"", 3, "$0"},
        {"A4", "NAND", "d.lib", "MNTYMX=\"TP=0\"", 4, "$1"},
        {"X1", "OPA", "o.lib", "R=1k", 5, "$2"},
        // an empty file name registers too; the writer reports it
        {"D1", "DX", "", "", 6, ""},
    };
    // One manager serves all rows, so a row's expected index and suffix depend on the rows before
    // it. Inserting or moving a row means renumbering those that follow.
    TModelManager manager;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.designator);
        // The part is null throughout this table, so registering must work without one.
        TModelData* model =
            manager.AddModelInstance(r.designator, r.model, r.file, "found", r.params, nullptr);
        ASSERT_NE(model, nullptr);
        // This compares addresses, not contents: a shared record has to be the same object that
        // the index returns, otherwise instances would be split over two equal-looking records.
        EXPECT_EQ(model, manager.GetModel(r.record));
        EXPECT_EQ(model->ModelSuffix, r.suffix);
        EXPECT_EQ(model->CompleteModel(), model->ModelName + r.suffix);
        // The newest instance is the last one, which holds here because no row repeats a
        // designator.
        EXPECT_EQ(model->Instances.back()->Designator, r.designator);
        EXPECT_EQ(model->Instances.back()->ModelData, model);
    }
    // Nine rows give seven records because R1 with R2 and A1 with A2 share. Three of the records,
    // those of A3, A4 and X1, took a number, so the counter ends at 3 after $0, $1 and $2.
    EXPECT_EQ(manager.Count(), 7U);
    EXPECT_EQ(manager.ParamModelNumber, 3);
    EXPECT_EQ(manager.GetModel(0)->Instances.size(), 2U);
    EXPECT_EQ(manager.GetModel(0)->ModelName, "RMOD"); // the first registration names it
    // The key keeps the spelling of the first registration too: R2 came with A.LIB and rmod, yet
    // record 0 still reads a.lib and RMOD.
    EXPECT_EQ(manager.Key(0), "a.lib|RMOD");
    EXPECT_EQ(manager.Key(2), "d.lib|NAND|MNTYMX=\"\"");
    // The suffix stands between model and parameters. A3 and A4 have the same file, model and
    // parameters, so without it nothing in the key would tell their records apart.
    EXPECT_EQ(manager.Key(3), "d.lib|NAND|$0|MNTYMX=\"TP=0\"");
    EXPECT_EQ(manager.GetModel(5)->InstanceParams, "R=1k");
    EXPECT_EQ(manager.GetModel(-1), nullptr);
    // Valid indexes are 0 to 6 here, so 7 is the first one past the end.
    EXPECT_EQ(manager.GetModel(7), nullptr);
}

// Registering a known designator again with the same model, file and parameters must return its
// existing record. A fresh number on the second pass would make names written then disagree with
// those of the first.
TEST(ModelManager, SecondPassGetsTheRecordsAndSuffixesOfTheFirst) {
    TModelManager manager;
    TModelData* first = manager.AddModelInstance("A3", "NAND", "d.lib", "", "TP=0", nullptr);
    TModelData* other = manager.AddModelInstance("A4", "NAND", "d.lib", "", "TP=2", nullptr);
    // The generation pass registers the same lines again.
    EXPECT_EQ(manager.AddModelInstance("a3", "nand", "d.lib", "", "TP=0", nullptr), first);
    EXPECT_EQ(manager.AddModelInstance("A4", "NAND", "d.lib", "", "TP=2", nullptr), other);
    EXPECT_EQ(manager.Count(), 2U);
    EXPECT_EQ(manager.ParamModelNumber, 2);
    // The repeated a3 differs from A3 only in case and adds no second instance.
    EXPECT_EQ(first->Instances.size(), 1U);
    EXPECT_EQ(first->ModelSuffix, "$0");
    EXPECT_EQ(other->ModelSuffix, "$1");
}

// An empty designator or an empty model name yields null and leaves the manager without a record,
// whereas an empty file name is accepted in the table above.
TEST(ModelManager, RefusesEmptyNamesAndFindsInstancesInAnyCase) {
    TModelManager manager;
    EXPECT_EQ(manager.AddModelInstance("", "RMOD", "a.lib", "", "", nullptr), nullptr);
    EXPECT_EQ(manager.AddModelInstance("R1", "", "a.lib", "", "", nullptr), nullptr);
    EXPECT_EQ(manager.Count(), 0U);
    (void)manager.AddModelInstance("R1", "RMOD", "a.lib", "", "", nullptr);
    // The assertion stops the test on null, because the next line dereferences the result of the
    // same query.
    ASSERT_NE(manager.GetModelInstance("rmod", "r1"), nullptr);
    EXPECT_EQ(manager.GetModelInstance("rmod", "r1")->Designator, "R1");
    EXPECT_EQ(manager.GetModelInstance("RMOD", "R2"), nullptr);
    // RMO is the start of RMOD and must not match, since the comparison covers the whole name.
    EXPECT_EQ(manager.GetModelInstance("RMO", "R1"), nullptr);
}

TEST(ModelManager, KeepsTheFirstPartsManagedIdentityAndLibrary) {
    TModelManager manager;
    auto managed = std::make_shared<fake_part>("U1", "vault");
    auto plain = std::make_shared<fake_part>("U2");
    TModelData* model = manager.AddModelInstance("XU1", "OPA", "o.lib", "", "", managed);
    (void)manager.AddModelInstance("XU2", "OPA", "o.lib", "", "", plain);
    // XU2 joined the same record with an unmanaged part. Its empty ids must not replace those
    // taken from XU1's part.
    EXPECT_EQ(model->VaultGUID, "vault");
    EXPECT_EQ(model->ItemGUID, "item");
    EXPECT_EQ(model->RevisionGUID, "rev");
    EXPECT_EQ(model->GetFirstInstancePart(), managed.get());
    EXPECT_EQ(model->SourceLibraryName(), "parts.IntLib");
    EXPECT_EQ(model->LibraryReference(), "");
    // The same unmanaged part now comes first in a record of its own, and there the vault id stays
    // empty.
    TModelData* unmanaged = manager.AddModelInstance("XU3", "OPB", "o.lib", "", "", plain);
    EXPECT_EQ(unmanaged->VaultGUID, "");
    // A record without instances has no part to ask, so the accessors have to answer null or an
    // empty string by themselves.
    TModelData const empty;
    EXPECT_EQ(empty.GetFirstInstance(), nullptr);
    EXPECT_EQ(empty.GetFirstInstancePart(), nullptr);
    EXPECT_EQ(empty.SourceLibraryName(), "");
    EXPECT_EQ(empty.ModelType, "SIM");
}

// The index by (model, designator) must answer exactly as the scan over every model's
// instances, also when names differ only in case between files.
TEST(ModelManager, IndexedLookUpAnswersAsTheScan) {
    // The flag is static and outlives the test. Restoring it in a destructor also covers the early
    // return of a failed ASSERT, which would otherwise leave later tests in scan mode.
    struct scoped_mode {
        ~scoped_mode() { TModelManager::csIndexedLookup = true; }
    } restore;
    std::vector<std::string> const names = {"OPA", "opa", "STAGE", "QN", "Dx"};
    std::vector<std::string> const files = {"a.lib", "b.lib"};
    auto fill = [&](TModelManager& manager) {
        // The remainders mix case, designators, names and files. For i = 0 this registers X0 with
        // OPA from a.lib and R=0; for i = 37 it registers x0 with STAGE from b.lib and no
        // parameters, so one designator turns up under several models.
        for (int i = 0; i < 200; ++i) {
            std::string const designator = (i % 3 == 0 ? "X" : "x") + std::to_string(i % 37);
            std::string const params = i % 7 == 0 ? "R=" + std::to_string(i) : "";
            (void)manager.AddModelInstance(designator, names[static_cast<std::size_t>(i) % 5],
                                           files[static_cast<std::size_t>(i) % 2], "", params,
                                           nullptr);
        }
    };
    // Each manager is filled and queried under its own mode, so the flag is set before the first
    // registration and switched around each query below.
    TModelManager::csIndexedLookup = false;
    TModelManager scanned;
    fill(scanned);
    TModelManager::csIndexedLookup = true;
    TModelManager indexed;
    fill(indexed);
    ASSERT_EQ(scanned.Count(), indexed.Count());
    for (std::size_t m = 0; m < scanned.Count(); ++m) {
        // Equal keys at equal indexes show that both modes created the same records in the same
        // order, not merely the same number of them.
        EXPECT_EQ(scanned.Key(m), indexed.Key(m));
        EXPECT_EQ(scanned.GetModel(static_cast<std::ptrdiff_t>(m))->Instances.size(),
                  indexed.GetModel(static_cast<std::ptrdiff_t>(m))->Instances.size());
    }
    // Pointers from two managers can't be compared with each other, so a record is turned into its
    // index first; -1 means that the manager doesn't hold it.
    auto index_of = [](TModelManager const& manager, TModelData const* model) {
        for (std::size_t m = 0; m < manager.Count(); ++m) {
            if (manager.GetModel(static_cast<std::ptrdiff_t>(m)) == model) {
                return static_cast<int>(m);
            }
        }
        return -1;
    };
    for (std::string const& name : names) {
        // Registered numbers end at 36, so X37 to X39 check that both modes also agree on a miss.
        for (int d = 0; d < 40; ++d) {
            std::string const designator = "X" + std::to_string(d);
            TModelManager::csIndexedLookup = false;
            auto const* a = scanned.GetModelInstance(name, designator);
            TModelManager::csIndexedLookup = true;
            auto const* b = indexed.GetModelInstance(name, designator);
            // Both must be null or both non-null. The ASSERT ends the test on a mismatch, before b
            // could be dereferenced as null.
            ASSERT_EQ(a == nullptr, b == nullptr) << name << " " << designator;
            if (a != nullptr) {
                EXPECT_EQ(a->Designator, b->Designator);
                EXPECT_EQ(index_of(scanned, a->ModelData), index_of(indexed, b->ModelData));
            }
        }
    }
}

TEST(NormaliseEngNumber, WritesTheScaleAsAnExponent) {
    struct row {
        char const* text;
        char const* expected; // nullptr: not a number
    };
    // The scale may be followed by a unit, which is dropped: 10nF gives 10E-9 and 3V gives 3. Case
    // is ignored, so m is E-3 and only meg is E6. An exponent mark without digits falls away, as
    // in 1e, and a text without a leading number gives no value.
    row const rows[] = {
        {"2.2meg", "2.2E6"}, {"2.2MEG", "2.2E6"}, {"1.5G", "1.5E9"}, {"10n", "10E-9"},
        {"+3", "3"},         {".5", "0.5"},       {"-.5", "-0.5"},   {"-4.7k", "-4.7E3"},
        {"1m", "1E-3"},      {"3f", "3E-15"},     {"2p", "2E-12"},   {"7u", "7E-6"},
        {"5T", "5E12"},      {"1e-5", "1E-5"},    {"1E+5", "1E5"},   {"1e5", "1E5"},
        {"  12", "12"},      {"10nF", "10E-9"},   {"3V", "3"},       {"1.", "1."},
        {"1e", "1"},         {"x1", nullptr},     {"", nullptr},     {"-", nullptr},
        {"+k", nullptr},     {".", nullptr},      {"MIN", nullptr},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text);
        auto const number = lumenta::NormaliseEngNumber(r.text);
        if (r.expected == nullptr) {
            EXPECT_FALSE(number.has_value());
        } else {
            // The optional is dereferenced on the next line, so an empty one has to end the test
            // here.
            ASSERT_TRUE(number.has_value());
            EXPECT_EQ(*number, r.expected);
        }
    }
}

} // namespace
