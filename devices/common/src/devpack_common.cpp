// The entry of the basic-elements plug-in: it registers the device kinds built so far, in
// the alphabetical order of their classes. A registry error (a kind registered twice, a
// faulty table) must not cross the C entry: it is reported and the load fails.
#include "voltaic/plugin/device/bias_resistor.h"
#include "voltaic/plugin/device/capacitor.h"
#include "voltaic/plugin/device/cccs.h"
#include "voltaic/plugin/device/ccvs.h"
#include "voltaic/plugin/device/inductor.h"
#include "voltaic/plugin/device/isource.h"
#include "voltaic/plugin/device/iswitch.h"
#include "voltaic/plugin/device/mutual.h"
#include "voltaic/plugin/device/nonlinear_capacitor.h"
#include "voltaic/plugin/device/nonlinear_cccs.h"
#include "voltaic/plugin/device/nonlinear_ccvs.h"
#include "voltaic/plugin/device/nonlinear_resistor.h"
#include "voltaic/plugin/device/nonlinear_vccs.h"
#include "voltaic/plugin/device/nonlinear_vcvs.h"
#include "voltaic/plugin/device/port.h"
#include "voltaic/plugin/device/resistor.h"
#include "voltaic/plugin/device/tline.h"
#include "voltaic/plugin/device/transformer.h"
#include "voltaic/plugin/device/vccs.h"
#include "voltaic/plugin/device/vcvs.h"
#include "voltaic/plugin/device/vsource.h"
#include "voltaic/plugin/device/vswitch.h"

#include <osprey/plugin.h>

#include <exception>
#include <iostream>

int osprey_plugin_init_devpack_common()
{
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

OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_devpack_common()
{
    try {
        return osprey_plugin_init_devpack_common();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        return 0;
    }
}
