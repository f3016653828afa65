// Small DOM helpers for the control page.

export function byId(id) {
  return document.getElementById(id);
}

export function setShown(id, shown) {
  byId(id).hidden = !shown;
}

// A segmented control marks its chosen button with aria-pressed.
export function markPressed(control, attribute, value) {
  for (const button of control.querySelectorAll(`button[${attribute}]`)) {
    button.setAttribute('aria-pressed', String(button.getAttribute(attribute) === value));
  }
}

// Calls `handler(value)` with the clicked button's attribute; a click on any
// part of a button counts as a click on that button.
export function onSegment(control, attribute, handler) {
  control.addEventListener('click', (event) => {
    const button = event.target.closest(`button[${attribute}]`);
    if (button && control.contains(button) && !button.disabled) handler(button.getAttribute(attribute));
  });
}

// Shows `text` on a button for `ms`, then its resting label. A second flash
// restarts the wait, so the resting label always comes back.
const flashTimers = new WeakMap();
export function flashLabel(button, text, ms, restingText) {
  clearTimeout(flashTimers.get(button));
  button.textContent = text;
  flashTimers.set(
    button,
    setTimeout(() => {
      button.textContent = restingText;
    }, ms),
  );
}

export async function copyText(text) {
  await navigator.clipboard.writeText(text);
}

const COPIED_MS = 1500;

// A small "Copy" button that puts textOf() on the clipboard and says
// "Copied" for a moment; when the clipboard says no it stays "Copy".
export function copyButton(textOf) {
  const copy = document.createElement('button');
  copy.type = 'button';
  copy.className = 'wisp-btn copy';
  copy.textContent = 'Copy';
  copy.setAttribute('aria-live', 'polite'); // so "Copied" is heard, not only seen
  copy.addEventListener('click', async () => {
    try {
      await copyText(textOf());
    } catch {
      return;
    }
    flashLabel(copy, 'Copied', COPIED_MS, 'Copy');
  });
  return copy;
}
