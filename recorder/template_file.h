#pragma once
// The template that start-up and 新規作成 open, and the name a new recording is offered under.
// Both are bare names: they resolve against the working folder.
inline constexpr char kTemplateFileName[] = "p1108s.wav";
inline constexpr char kDefaultSaveName[] = "新規.wav";
