// The world-object classes beyond ships and weapons: navigation points,
// fixed objects, stations, n-gons, beam fences and zones. Each registers its
// prototype class with the class registry before main from its own file, so
// a program that makes them only through the registry calls
// WorldObjectClassesRegistered once to keep them linked.
#pragma once

// True once every one of these prototype classes is registered.
bool WorldObjectClassesRegistered();
