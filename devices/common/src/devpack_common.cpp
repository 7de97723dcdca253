// The entry of the basic-elements plug-in: it registers the device kinds built so far, in
// the alphabetical order of their classes. A registry error (a kind registered twice, a
// faulty table) must not cross the C entry: it is reported and the load fails.
#include "voltaic/devpack_common/bias_resistor.h"
#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/cccs.h"
#include "voltaic/devpack_common/ccvs.h"
#include "voltaic/devpack_common/inductor.h"
#include "voltaic/devpack_common/isource.h"
#include "voltaic/devpack_common/iswitch.h"
#include "voltaic/devpack_common/mutual.h"
#include "voltaic/devpack_common/nonlinear_capacitor.h"
#include "voltaic/devpack_common/nonlinear_cccs.h"
#include "voltaic/devpack_common/nonlinear_ccvs.h"
#include "voltaic/devpack_common/nonlinear_resistor.h"
#include "voltaic/devpack_common/nonlinear_vccs.h"
#include "voltaic/devpack_common/nonlinear_vcvs.h"
#include "voltaic/devpack_common/port.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_common/tline.h"
#include "voltaic/devpack_common/transformer.h"
#include "voltaic/devpack_common/vccs.h"
#include "voltaic/devpack_common/vcvs.h"
#include "voltaic/devpack_common/vsource.h"
#include "voltaic/devpack_common/vswitch.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_common() {
    using namespace voltaic::plugin::device;
    bias_resistor::init_device();
    capacitor::init_device();
    cccs::init_device();
    ccvs::init_device();
    inductor::init_device();
    isource::init_device();
    iswitch::init_device();
    mutual::init_device();
    nonlinear_capacitor::init_device();
    nonlinear_cccs::init_device();
    nonlinear_ccvs::init_device();
    nonlinear_resistor::init_device();
    nonlinear_vccs::init_device();
    nonlinear_vcvs::init_device();
    port::init_device();
    resistor::init_device();
    tline::init_device();
    transformer::init_device();
    vccs::init_device();
    vcvs::init_device();
    vsource::init_device();
    vswitch::init_device();
    return 1;
}

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_common() {
    try {
        return osprey_plugin_init_devpack_common();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
