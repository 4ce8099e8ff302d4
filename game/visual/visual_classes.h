#pragma once

// The one place that names every visual class the factory can build from descriptions.

class GIVFactory;

// Registers the object, animator, hit-tester, effect and draw-implementation classes with the
// factory, and the easing functions with their registry; names registered before keep their
// creators. The game calls it for its factory at start-up, tests for their own factories.
void RegisterVisualClasses(GIVFactory& factory);
