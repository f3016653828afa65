// Colours, fonts and texts of the aim page. No font files are loaded: the
// first family of each list present on the system is used.
export const DIM = 'rgba(12, 11, 15, 0.62)';
export const BORDER = { color: 'rgba(226, 52, 43, 0.95)', width: 2 };
export const TICK = { color: '#ffffff', width: 3, maxLength: 22 };
export const LABEL = {
  background: 'rgba(201, 37, 29, 0.95)',
  color: '#ffffff',
  font: '12px "JetBrains Mono", ui-monospace, Menlo, monospace',
};
export const HEADLINE = {
  font: '600 15px Fraunces, ui-serif, Georgia, serif',
  color: '#ffffff',
  text: 'Drag a box around the window showing their screen',
};
export const HINT = {
  font: '500 14px Manrope, -apple-system, system-ui, sans-serif',
  color: 'rgba(255,255,255,0.62)',
  withRatio: "The box snaps to their screen's shape. Esc to cancel.",
  withoutRatio: 'Their screen size is not known yet \u2014 drag any shape. Esc to cancel.',
};
