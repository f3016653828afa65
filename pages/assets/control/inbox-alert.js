// The guest's inbox sits at the bottom of the page, below the fold of a
// default-sized window. A note that arrives while it is out of sight is
// counted on a badge at the top instead of scrolling the page, which would
// pull away whatever the guest is reading; a click on the badge brings the
// inbox into view, and seeing the inbox clears the count.
import { byId, setShown } from './dom.js';

// A note counts as seen once this much of it shows inside the main area.
const SEEN_PX = 16;

let unseen = 0;

function main() {
  return document.querySelector('main');
}

function newestInSight() {
  const newest = byId('inbox').firstElementChild;
  if (!newest || byId('inbox-step').hidden) return false;
  const note = newest.getBoundingClientRect();
  const view = main().getBoundingClientRect();
  return note.top <= view.bottom - SEEN_PX && note.bottom >= view.top + SEEN_PX;
}

function showCount() {
  const badge = byId('inbox-new');
  badge.textContent = `${unseen} new ${unseen === 1 ? 'note' : 'notes'} below`;
  setShown('inbox-new', unseen > 0);
}

export function forgetUnseenNotes() {
  unseen = 0;
  showCount();
}

function checkSeen() {
  if (unseen > 0 && newestInSight()) forgetUnseenNotes();
}

// After a note was put into the inbox; `added` is false for an update of a
// note already listed.
export function noteShown(added) {
  if (newestInSight()) {
    forgetUnseenNotes();
  } else if (added) {
    unseen += 1;
    showCount();
  }
}

export function wireInboxAlert() {
  main().addEventListener('scroll', checkSeen, { passive: true });
  window.addEventListener('resize', checkSeen);
  byId('inbox-new').addEventListener('click', () => {
    byId('inbox-step').scrollIntoView({ block: 'start' });
    forgetUnseenNotes();
  });
}
