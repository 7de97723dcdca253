// A context holding one block of every shape and element type ("SngDbl" ... "TblStr") and one
// property of each scalar type plus a nested list: a file holding a full one contains every
// kind of record once.
#pragma once

#include "wavxapi/context.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

class WAVX_API context_test : public context {
public:
    context_test(std::string const& name, std::string const& title);
    ~context_test() override;

    static context* create_context(std::string const& name, std::string const& title);

    // Each stores the block under its fixed name, whatever its shape and type; the context
    // owns it from now on.
    void set_sngdbl(data* block);
    void set_sngflt(data* block);
    void set_snglng(data* block);
    void set_sngint(data* block);
    void set_sngstr(data* block);
    void set_vecdbl(data* block);
    void set_vecflt(data* block);
    void set_veclng(data* block);
    void set_vecint(data* block);
    void set_vecstr(data* block);
    void set_tbldbl(data* block);
    void set_tblflt(data* block);
    void set_tbllng(data* block);
    void set_tblint(data* block);
    void set_tblstr(data* block);

    // Left unchanged when the name is held with another type.
    void set_prpstr(std::string const& value);
    void set_prpflt(float value);
    void set_prpdbl(double value);
    void set_prplng(std::int32_t value);
    void set_prpint(std::int32_t value);
    // "PrpLstStr" inside the nested list "PrpLst"; nothing when "PrpLst" is a scalar.
    void set_prplst(std::string const& value);

    void debug(std::string const& indent) override;
    void free_data() override;
};

} // namespace wavxapi
