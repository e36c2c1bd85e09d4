#pragma once

#include "backend_sim/http_message.h"
#include "backend_sim/sim_state.h"

// The back-end's own records of registered customers and products, as the administration endpoints
// answer them and BackendSimulator seeds them.
namespace kestrova::sim {

// A customer assignment built from a registration body; keys the body lacks become null.
Json customerAssignment(const Json& registration, SimState& state);
// A product built from a registration body; keys the body lacks become null.
Json productRecord(const Json& registration, SimState& state);

}  // namespace kestrova::sim
