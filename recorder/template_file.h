#pragma once
// The template that start-up and 新規作成 open, a bare name that resolves against the working
// folder.
inline constexpr char kTemplateFileName[] = "p1108s.wav";
