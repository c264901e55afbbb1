#pragma once

namespace tw::engines {

// Registers every built-in engine, once; each main calls it before anything opens a database.
// The order is the order of claims: a file that two engines could read goes to the first.
void registerBuiltInEngines();

} // namespace tw::engines
