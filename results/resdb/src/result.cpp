/*
 * Keeps one result's description and hands out its values from whichever place has them. Points
 * collected without a data file go into mem_data_; readers get data_, which get_data() builds on
 * first use from mem_data_, as empty data of the set's layouts, or by having the set load the
 * result's data file. data_ can be dropped with unload() and is built again on the next
 * get_data(). The owning set is a plain pointer that the result does not manage.
 */
#include "resdbapi/result.h"

#include "encoding.h"
#include "resdbapi/set.h"
#include "walk.h"

#include <iostream>
#include <stdexcept>

namespace resdbapi {

result::result(std::string name, std::string structure_name, set* owner)
    : name_(std::move(name)), structure_name_(std::move(structure_name)), set_(owner) {}

result::result(result const& other) : property_container() {
    clone(other);
}

result& result::operator=(result const& other) {
    clone(other);
    return *this;
}

result::~result() {
    clear();
}

// Copies the values themselves, but set_ still points to the other result's set; set::clone()
// therefore redirects it for each result it copied.
void result::clone(result const& other) {
    if (this == &other)
        return;
    property_container::clone(other);
    id_ = other.id_;
    name_ = other.name_;
    structure_name_ = other.structure_name_;
    data_file_index_ = other.data_file_index_;
    set_ = other.set_;
    mem_data_ = other.mem_data_ ? std::make_unique<mem_data>(*other.mem_data_) : nullptr;
    data_ = other.data_ ? std::make_unique<data>(*other.data_) : nullptr;
}

// Drops the values only: the id, names, properties and set pointer stay.
void result::clear() {
    mem_data_.reset();
    data_.reset();
}

void result::write_info(std::ostream& out) const {
    detail::writer w(out);
    write_info(w);
}

void result::read_info(std::istream& in) {
    detail::reader r(in, "input stream");
    read_info(r);
}

// read_info() has to take the fields in this same order. The name and id are not written here.
void result::write_info(detail::writer& out) const {
    out.str(structure_name_);
    write_block(out);
}

void result::read_info(detail::reader& in) {
    structure_name_ = in.str("a result's structure name");
    read_block(in);
}

void result::add_mem_data(structure const& x, structure const& y) {
    // The first point fixes both layouts and is then extracted like each later one.
    if (!mem_data_)
        mem_data_ = std::make_unique<mem_data>(x, y);
    mem_data_->extract(x, y);
}

// data_ must exist already, so create_data() has to come before the first call.
void result::add_disk_data(structure const& x, structure const& y) const {
    data_->extract(x, y);
}

void result::create_data(std::uint64_t points, std::set<std::string> const& only) const {
    data_.reset();
    if (set_ == nullptr)
        throw invalid_structure(structure_name_);
    // A set without a sweep structure has points without sweep values.
    structure x =
        set_->sweep_structure.empty() ? structure() : set_->get_structure(set_->sweep_structure);
    // Built aside and moved into data_ only once its storage exists; if a step throws, data_ stays
    // null.
    auto d = std::make_unique<data>(std::move(x), set_->get_structure(structure_name_), points);
    d->create_storage(only);
    data_ = std::move(d);
}

data const& result::get_data() const {
    if (data_)
        return *data_;
    if (mem_data_) {
        auto d = std::make_unique<data>(mem_data_->x_structure, mem_data_->y_structure, 0);
        d->copy_mem_data(*mem_data_);
        data_ = std::move(d);
        return *data_;
    }
    if (set_ == nullptr)
        throw std::out_of_range("result::get_data: no values and no set");
    // A set that never got a point has no values in memory and no data file for this result:
    // its results hold no points, which is data of the set's layouts without values.
    if (data_file_index_ >= set_->get_data_files().size()) {
        create_data(0);
        return *data_;
    }
    // The load returns nothing: it is expected to fill data_ as a side effect, which the checks
    // below test.
    set_->load_data_file(data_file_index_);
    // The data file was loaded already and only this result's values had been dropped.
    if (!data_)
        set_->get_data_files().at(data_file_index_).reload(*this);
    if (!data_)
        throw std::out_of_range("result::get_data: the result is not in its data file");
    return *data_;
}

// The const overload throws or leaves data_ set, so the dereference needs no check.
data& result::get_data() {
    (void)static_cast<result const&>(*this).get_data();
    return *data_;
}

// mem_data_ stays, so get_data() can rebuild values that exist only in memory.
void result::unload() const {
    data_.reset();
}

void result::debug(std::string const& indent) const {
    std::cout << indent << "result: id(" << id_.to_string() << ") name(" << name_ << ") structure("
              << structure_name_ << ")" << std::endl;
    property_container::debug(indent + "    ");
    get_data().debug(indent + "    ");
    std::cout << std::endl;
}

std::uint64_t result::get_self_size() const {
    return sizeof(result);
}

std::uint64_t result::get_container_size() const {
    std::uint64_t bytes = property_container::get_container_size() + name_.capacity() +
                          structure_name_.capacity() + 8;
    // Both forms can be present at once, after get_data() has built data_ from mem_data_, so both
    // count.
    if (mem_data_)
        bytes += mem_data_->get_mem_usage();
    if (data_)
        bytes += data_->get_mem_usage();
    return bytes;
}

void result::walk_hierarchy(bool /*marker*/) {
    if (set_ == nullptr)
        return detail::fire_result(this, nullptr);
    detail::event_names const names(names::events::result, *set_);
    detail::fire_result(this, &names);
}

void result::walk_hierarchy(bool /*marker*/) const {
    if (set_ == nullptr)
        return detail::fire_result(this, nullptr);
    detail::event_names const names(names::events::result, *set_);
    detail::fire_result(this, &names);
}

} // namespace resdbapi
