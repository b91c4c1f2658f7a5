// Particle systems. So far only the lists of live systems, which the back
// ends draw; loading and simulation come later.
#include "TarnParticles.h"

ParticleSystem** particle_systems;
ParticleSystem** particle_systems_3d;
