/*
 * Holds the one definition of the rate that AudioScene::Capture rewrites.
 */
#include "audio/capturesamplerate.h"

uint32_t captureSampleRate = 48000;
