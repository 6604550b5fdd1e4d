#pragma once
// The add-on's command, as the add-on object (which stays free of Qt) calls
// it: shows the explication window of the add-on, made on first use.

class TExplicatorAddOn;

void ShowExplicatorForm(TExplicatorAddOn& addon);
