#pragma once
// Every piece of mutable state the program keeps between calls, on one page. The declarations stay
// beside the code they belong to; this page says where each lives, who writes it and on which thread.
// Everything runs on the main thread but the tick handler, which the timer runs on its own context:
// the audio callback's thread live, a timer thread without sound, the main thread in a record.
//
// screen/screen.h
//   screen               the display's 64000 bytes; allocate_buffers binds it
//   back_buffer          64000 bytes and the margin; allocate_buffers, release_buffers
//   texture              256 x 256 texels; allocate_buffers, capture_texture, plasma_step
// render/rasterizer.h
//   zplane_left/right    the depth planes; allocate_buffers, clear_zbuffer, the face drawing
// render/trig.h
//   sin_table, cos_table build_trig_tables, once at start-up
// render/mesh.h
//   keyframes, faces     build_pyramid, build_object
//   current_vertices     the builders, the pyramid's motions, morph_step
// render/morph.h
//   morph_position, morph_keyframe, morph_direction
//                        run_main_scene sets them, morph_step advances them
// render/plasma.h
//   plasma_phase_a/row/b plasma_step
// render/transform.h
//   fade_value           run_intro_scene, read by the pyramid's shading
// scenes/scenes.h
//   frame_counter        each scene, from 0
//   sweep_angle          the main scene's sweeps
// music/song.h
//   channel_headers, song_steps
//                        load_song, before music_start; then only read, by the tick handler too
// music/sequencer.h
//   tick_divider         the tick handler (tick context)
//   song_position        the tick handler (tick context); read by credits_wait on the main thread
// run/run.h
//   allocate_memory      tests, to make an allocation fail
//   current_phase        the run sequence as it enters each phase; resume_demo
// base/crt_random.h
//   the generator's seed crt::srand in the intro, crt::rand in the fire
// base/data_files.h
//   data_directory       main(), from --data
// platform/platform.h
//   platform             a backend, when it attaches and detaches

// A new global is declared beside the code it belongs to, listed here, and given its start value in its
// layer's reset; if a run changes it, it goes into the snapshot beside that reset too (the layer's
// snapshot struct, its capture and its restore), which run/core_snapshot.h gathers.
//
// Returns all of the above to its value at program start, freeing any buffers still held; each layer's
// globals through that layer's reset (base/base_state.h, render/render_state.h, music/music_state.h,
// scenes/scenes.h). run_demo() does not call it: a program runs the demo once. Tests and the benchmark
// call it between runs.
void reset_core_state();
// The same, keeping where the data is and which backend it shows on: for a run the core makes unseen
// on behalf of the one being shown (a seek's scan, the views of a moment).
void reset_core_keeping_platform();
