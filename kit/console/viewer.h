#pragma once
void ViewLocalFile();
