// Collision and interaction filters by collision class, and the collision
// classes of the game's object classes.
#pragma once

// Non-zero when objects of the two collision classes may collide. Classes
// outside 0..8 never collide. Objects of the same node use a directed table
// ([first][second]); objects of different nodes use the other table in both
// directions, so that filter is symmetric.
int CategoriesCollide(int first, int second, bool sameNode);

// 1 when an object of class `a` takes the first place of an octree pair with
// an object of class `b`, else 0. Classes outside 0..11 give 0. A non-zero
// flag selects the octree's table (the octree always passes 1); flag 0 the
// game-object layer's, which also pairs ships with mines, torpedoes,
// explosions and script zones.
int CategoriesInteract(int a, int b, int flag);

// The collision class of an object class of the class registry (one of its
// sixteen class names), or -1 for a name the registry does not hold.
int ObjectClassCollisionClass(const char* className);

// The generic class of a definition's category: "Generic" 0, "Ship" 1,
// "Weapon" 2, "Fixed" 3. Any other category logs
// "Error: unknown generic_class_name '<category>'" and gives 0.
int GenericClassFromCategory(const char* category);
