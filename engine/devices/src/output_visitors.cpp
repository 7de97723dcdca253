#include "voltaic/devices/output_visitors.h"

namespace voltaic::devices {

void clear_device_output::operator()(granite::circuit::device& gd)
{
    auto& d = static_cast<device&>(gd);
    d.extractors.remove_extractor(output);
    d.init_extractors.remove_extractor(output);
}

void cache_device_output::operator()(granite::circuit::device& gd)
{
    auto& d = static_cast<device&>(gd);
    static_cast<void>(d.extractors.cache_extractor(output));
    static_cast<void>(d.init_extractors.cache_extractor(output));
}

void process_device_output::operator()(granite::circuit::device& gd)
{
    auto& d = static_cast<device&>(gd);
    if (output::device* x = d.extractors.cached_extractor(); x != nullptr) {
        x->process_extractor(d, *results, run, output, *point);
    }
}

void finalize_device_output::operator()(granite::circuit::device& gd)
{
    auto& d = static_cast<device&>(gd);
    if (output::device* x = d.extractors.cached_extractor(); x != nullptr) {
        x->finalize_extractor(d, output, *point);
    }
}

void process_device_init_output::operator()(granite::circuit::device& gd)
{
    auto& d = static_cast<device&>(gd);
    if (output::device const* x = d.init_extractors.cached_extractor(); x != nullptr) {
        x->process_init_extractor(d, *results, run, output, kind);
    }
}

} // namespace voltaic::devices
