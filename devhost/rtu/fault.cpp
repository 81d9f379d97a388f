/*
 * Maps each fault code to a fixed text that stays valid for the whole run. The switch names every
 * enumerator and has no default, so a compiler that warns of unhandled ones can point at a newly
 * added fault.
 */
#include "fault.h"

namespace rtu {

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kTimeout:
      return "timeout";
    case Fault::kTruncated:
      return "truncated reply";
    case Fault::kBadCrc:
      return "bad crc";
    case Fault::kWrongSlave:
      return "reply of another slave";
    case Fault::kWrongFunction:
      return "reply to another function";
    case Fault::kWrongByteCount:
      return "wrong byte count";
    case Fault::kGarbage:
      return "garbage";
    case Fault::kEchoMismatch:
      return "echo mismatch";
    case Fault::kException:
      return "exception reply";
    case Fault::kGiveUp:
      return "gave up";
    case Fault::kOutOfStep:
      return "line out of step, cycle abandoned";
    case Fault::kLateReply:
      return "late reply of an earlier transaction";
  }
  // Reached only by a value that is no enumerator.
  return "unknown fault";
}

}  // namespace rtu
