// The resource caches: images, textures and meshes that the effects
// database lists ("CachedImages", "CachedTextures", "CachedObjects") are
// loaded before the game starts, one loading tick per item, so the game
// does not stall on first use. Images and textures keep the reference
// taken here until the release at shutdown; meshes are loaded and their
// reference dropped at once.
//
// Each Cache function returns 1 on success (also when its list does not
// exist) and 0 when the loading ticker reports the window closing, which
// abandons the rest of the list. Game thread only.
#pragma once

int CacheImages();
int CacheTextures();
int CacheObjects();
// One release per listed item, by name.
void ReleaseCachedImages();
void ReleaseCachedTextures();
