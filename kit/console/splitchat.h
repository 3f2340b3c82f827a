#pragma once
void SplitChat();
