#pragma once

// Our declarations of the host framework. The real host's headers are not
// ours to copy, so this directory states what the plug-in relies on and
// nothing more; the plug-in, built against it, then runs inside the real host
// and reads and writes the host's objects by offset. Where the host's own
// layout is unknown to us the choice here is ours, and a builder against the
// real host's headers checks these first:
// - the host members' offsets, check_index to baud_rate and reg_buf, and the
//   end of SPModbus, where the plug-in's own members begin (smd_vdevice.h,
//   smd_sp_device.h, sp_modbus.h; tests/abi/host_layout_test.cpp lists them);
// - rule_value's plain fields, hence sizeof(rule_value) (host_types.h);
// - the size of reg_buf (sp_modbus.h);
// - the string ABI: libstdc++'s C++11 strings (host_types.h);
// - the virtual slot order (vdevice_interface.h; tests/abi/igntc_vtable.txt).

// Host classes keep default visibility: the plug-in is built with hidden
// visibility, and what the host supplies must resolve in the host at load time.
#define SMD_HOST_API __attribute__((visibility("default")))
